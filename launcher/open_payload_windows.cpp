#include "launcher/open_payload.h"

#include <cstdint>

#include "archive/tree_payload.h"
#include "resources/launcher_resources.h"

namespace {

// A resource's bytes, which stay loaded for the life of the process; null without it.
const uint8_t* ResourceBytes(HMODULE module, LPCSTR name, LPCSTR type, DWORD* size) {
  HRSRC resource = FindResourceA(module, name, type);
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const auto* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  *size = data ? SizeofResource(module, resource) : 0;
  return data;
}

}  // namespace

PayloadArchive OpenPayload(HMODULE module) {
  DWORD size = 0;
  const uint8_t* data = ResourceBytes(module, MAKEINTRESOURCEA(1), "EXE_DATA", &size);
  if (!data || size > INT32_MAX) return {};
  return {data, static_cast<int32_t>(size)};
}

bool LauncherPayload::IsTree() const { return tail || IsTreeArchive(archive); }

LauncherPayload FindPayload(HMODULE module) {
  LauncherPayload payload(OpenPayload(module));
  if (payload.archive.base) return payload;
  DWORD size = 0;
  payload.tail = ResourceBytes(module, kTailResource, MAKEINTRESOURCEA(10), &size);  // RT_RCDATA
  payload.tailSize = size;
  payload.module = module;
  return payload;
}
