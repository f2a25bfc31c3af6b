// The small volume of the tests: a file system of 1 MiB that CTest's fixture mounts before the Windows
// tests start (scripts/small-volume.sh), seen by Wine at a Z: path, on which a disk really fills up.
#pragma once

#include <windows.h>

#include <string>

#include "support/testing/scratch_folder_windows.h"

// A folder of the test's own on the small volume, emptied when the test ends. `ready` is false, and
// `problem` says why, when the volume is not mounted: a test that needs it must fail, not pass unseen.
class SmallVolumeFolder {
 public:
  explicit SmallVolumeFolder(const std::string& name) {
    const std::wstring volume = ScratchFolder::Wide(KEL_SMALL_VOLUME);
    ULARGE_INTEGER available{}, total{};
    if (!GetDiskFreeSpaceExW((volume + L"\\").c_str(), &available, &total, nullptr)) {
      problem = "no small volume at " KEL_SMALL_VOLUME ": run the tests with ctest, whose fixture mounts it";
      return;
    }
    if (total.QuadPart > kMostBytes) {
      problem = KEL_SMALL_VOLUME " is not the small volume (it holds " + std::to_string(total.QuadPart) +
                " bytes): run the tests with ctest, whose fixture mounts it";
      return;
    }
    path = volume + L"\\" + ScratchFolder::Wide(name);
    ScratchFolder::RemoveTree(path);
    ready = CreateDirectoryW(path.c_str(), nullptr) != 0;
    if (!ready) problem = "could not make a folder on the small volume";
  }
  SmallVolumeFolder(const SmallVolumeFolder&) = delete;
  SmallVolumeFolder& operator=(const SmallVolumeFolder&) = delete;
  ~SmallVolumeFolder() {
    if (!ready) return;
    // A folder that is some process's current folder cannot go.
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    if (std::wstring(current).rfind(path, 0) == 0) SetCurrentDirectoryW(ScratchFolder::Wide(KEL_SMALL_VOLUME).c_str());
    ScratchFolder::RemoveTree(path);
  }

  bool ready = false;
  std::string problem;
  std::wstring path;

 private:
  static constexpr unsigned long long kMostBytes = 2 * 1024 * 1024;
};
