/*
 * Wraps one CreateFileW handle: Open copies the path into the object's buffer, OpenInPlace uses
 * the caller's, and both record it for Discard; writes, time stamping and Close all act on the one
 * handle.
 */
#include "support/h_file.h"

#include "support/file_time_info.h"
#include "support/text_utilities.h"
#include "support/wide_text.h"

H_FILE::~H_FILE() { Close(); }

void H_FILE::Close() {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

int H_FILE::Open(const wchar_t* filePath, DWORD disposition, DWORD access) {
  // Closing first means a second Open never leaks the earlier handle.
  Close();
  // The error of an earlier attempt must not pass for one of this file's writes.
  lastError = 0;
  int position = 0;
  if (!WideAppend(path, filePath, kPathSize, &position)) {
    // A refused path leaves no stale name behind.
    path[0] = 0;
    lastError = ERROR_FILENAME_EXCED_RANGE;
    return 0;
  }
  return OpenPath(path, disposition, access);
}

int H_FILE::OpenInPlace(const wchar_t* filePath, DWORD disposition, DWORD access) {
  Close();
  lastError = 0;
  path[0] = 0;
  return OpenPath(filePath, disposition, access);
}

int H_FILE::OpenPath(const wchar_t* filePath, DWORD disposition, DWORD access) {
  // Set before the attempt, so Discard deletes the path this handle opened; with OpenInPlace it is
  // the caller's buffer.
  openPath_ = filePath;
  handle = CreateFileW(filePath, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    lastError = GetLastError();
    return 0;
  }
  return 1;
}

uint32_t H_FILE::Write(const void* buffer, int32_t count) {
  if (handle == INVALID_HANDLE_VALUE) return 0;
  if (count == -1) count = TextLen(static_cast<const char*>(buffer));
  // Any negative count other than -1 writes nothing.
  if (count < 0) return 0;
  DWORD done = 0;
  if (!WriteFile(handle, buffer, static_cast<DWORD>(count), &done, nullptr)) lastError = GetLastError();
  // written holds this call's count only, even when WriteFile failed partway.
  written = done;
  return written;
}

void H_FILE::SetTimeFromInfo(const char* info, int length) {
  uint32_t low = 0, high = 0;
  if (handle == INVALID_HANDLE_VALUE || !ReadFileTimeInfo(info, length, &low, &high)) return;
  const FILETIME lastWrite{low, high};
  SetFileTime(handle, nullptr, nullptr, &lastWrite);
}

int H_FILE::Discard() {
  if (handle == INVALID_HANDLE_VALUE) return 0;
  // Emptied first: should another program keep it from being deleted, no cut copy stays behind, and a
  // full disk gets its space back.
  SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(handle);
  Close();
  return DeleteFileW(openPath_) ? 1 : 0;
}
