#include "support/for_each_file.h"

#include <windows.h>

#include "support/wide_text.h"

namespace {
constexpr int kPathSize = 256;
}

int ForEachFile(const wchar_t* pattern, void* object, FileCallback callback, void* userValue, const int* stopFlag) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    if (stopFlag && *stopFlag) break;
    if (found.cFileName[0] == L'.') continue;
    ++count;
    // The whole name, not a 63-character cut of it: a cut name could be the name of another file.
    wchar_t fullPath[kPathSize];
    if (!WidePathJoin(pattern, found.cFileName, fullPath, kPathSize)) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!callback(object, fullPath, userValue)) break;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}
