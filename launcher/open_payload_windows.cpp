#include "launcher/open_payload.h"

#include <cstdint>

PayloadArchive OpenPayload(HMODULE module) {
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), "EXE_DATA");
  if (!resource) return {};
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) return {};
  const DWORD size = SizeofResource(module, resource);
  const void* data = LockResource(loaded);
  if (!data || size > INT32_MAX) return {};
  return {static_cast<const uint8_t*>(data), static_cast<int32_t>(size)};
}
