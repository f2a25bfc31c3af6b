// The payload that the launcher carries: its resource of type "EXE_DATA", identifier 1, mapped with the
// image; or, when it has none, the tree after its image in its file (and the volumes beside it) that its
// resource KEL_TAIL describes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "archive/payload_archive.h"

// The view of module's payload resource (null: the executable itself). The resource stays loaded for the
// life of the process, so the view is never released. Without such a resource the view is empty, and so
// is every plan drawn from it.
PayloadArchive OpenPayload(HMODULE module = nullptr);

// Where the payload is: the view of EXE_DATA 1, or KEL_TAIL's bytes and the module whose file they follow.
struct LauncherPayload {
  LauncherPayload() = default;
  // A payload in memory, as EXE_DATA 1 or a test gives it.
  LauncherPayload(const PayloadArchive& view) : archive(view) {}

  // A tail is always a tree.
  bool IsTree() const;

  PayloadArchive archive;
  const uint8_t* tail = nullptr;  // KEL_TAIL, when the image has no EXE_DATA 1
  uint32_t tailSize = 0;
  HMODULE module = nullptr;
};

// module's payload (null: the executable itself): EXE_DATA 1 when it has one, else KEL_TAIL; neither, an
// empty view.
LauncherPayload FindPayload(HMODULE module = nullptr);
