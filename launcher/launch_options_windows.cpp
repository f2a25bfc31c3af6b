/*
 * Reads the launch options as a 16-bit little-endian value from the first two bytes of an
 * RT_RCDATA resource. It gives 0 when the resource is missing, shorter than two bytes or cannot be
 * loaded.
 */
#include "launcher/launch_options.h"

uint16_t ReadLaunchOptions(HMODULE module) {
  HRSRC resource = FindResourceA(module, kLaunchOptionsResource, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!resource || SizeofResource(module, resource) < 2) return 0;
  HGLOBAL loaded = LoadResource(module, resource);
  const uint8_t* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  if (!data) return 0;
  return static_cast<uint16_t>(data[0] | data[1] << 8);
}
