/*
 * OpenPayload gives resource EXE_DATA 1 as an archive view; FindPayload falls back to the KEL_TAIL
 * resource and keeps the module whose file the tail follows.
 */
#include "launcher/open_payload.h"

#include <cstdint>

#include "archive/tree_payload.h"
#include "launcher/resource_data.h"
#include "resources/launcher_resources.h"

PayloadArchive OpenPayload(HMODULE module) {
  uint32_t size = 0;
  const uint8_t* data = ResourceData(module, FindResourceA(module, MAKEINTRESOURCEA(1), "EXE_DATA"), &size);
  // Missing, or too large for the view's signed size: an empty view.
  if (!data || size > INT32_MAX) return {};
  return {data, static_cast<int32_t>(size)};
}

bool LauncherPayload::IsTree() const { return tail || IsTreeArchive(archive); }

LauncherPayload FindPayload(HMODULE module) {
  LauncherPayload payload(OpenPayload(module));
  if (payload.archive.base) return payload;
  uint32_t size = 0;
  payload.tail = ResourceData(module, FindResourceA(module, kTailResource, MAKEINTRESOURCEA(10)), &size);  // RT_RCDATA
  payload.tailSize = size;
  payload.module = module;
  return payload;
}
