#include "support/for_each_file.h"

#include <windows.h>

#include "support/text_utilities.h"

namespace {
constexpr int kPathSize = 256;
}

int ForEachFile(const char* pattern, void* object, FileCallback callback, void* userValue, const int* stopFlag) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    if (stopFlag && *stopFlag) break;
    if (found.cFileName[0] == '.') continue;
    ++count;
    // The whole name, not a 63-character cut of it: a cut name could be the name of another file.
    char fullPath[kPathSize];
    if (!PathJoin(pattern, found.cFileName, fullPath, kPathSize)) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!callback(object, fullPath, userValue)) break;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return count;
}
