#include "support/h_file.h"

#include "support/file_time_info.h"
#include "support/text_utilities.h"

H_FILE::~H_FILE() { Close(); }

void H_FILE::Close() {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

int H_FILE::Open(const char* filePath, DWORD disposition, DWORD access) {
  Close();
  if (TextLen(filePath) >= kPathSize) {
    path[0] = 0;
    lastError = ERROR_FILENAME_EXCED_RANGE;
    return 0;
  }
  TextCopy(path, filePath, kPathSize);
  handle = CreateFileA(path, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    lastError = GetLastError();
    return 0;
  }
  return 1;
}

uint32_t H_FILE::Write(const void* buffer, int32_t count) {
  if (handle == INVALID_HANDLE_VALUE) return 0;
  if (count == -1) count = TextLen(static_cast<const char*>(buffer));
  if (count < 0) return 0;
  DWORD done = 0;
  if (!WriteFile(handle, buffer, static_cast<DWORD>(count), &done, nullptr)) lastError = GetLastError();
  written = done;
  return written;
}

void H_FILE::SetTimeFromInfo(const char* info, int length) {
  uint32_t low = 0, high = 0;
  if (handle == INVALID_HANDLE_VALUE || !ReadFileTimeInfo(info, length, &low, &high)) return;
  const FILETIME lastWrite{low, high};
  SetFileTime(handle, nullptr, nullptr, &lastWrite);
}
