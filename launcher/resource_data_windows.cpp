/*
 * Looks up, loads and locks a found resource, giving its bytes and size or null with size 0.
 */
#include "launcher/resource_data.h"

const uint8_t* ResourceData(HMODULE module, HRSRC found, uint32_t* size) {
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  *size = data ? SizeofResource(module, found) : 0;
  return data;
}
