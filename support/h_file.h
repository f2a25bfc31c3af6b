// A file handle that the extraction writes through: open, write, stamp with the time from an entry's
// info text, and close when the object goes.
#pragma once

#include <windows.h>

#include <cstdint>

class H_FILE {
 public:
  static constexpr int kPathSize = 256;

  H_FILE() = default;
  H_FILE(const H_FILE&) = delete;
  H_FILE& operator=(const H_FILE&) = delete;
  virtual ~H_FILE();

  // CreateFileA with share mode FILE_SHARE_READ and FILE_ATTRIBUTE_NORMAL. 1 when a file is open, else 0
  // with the system's error in lastError. A path that does not fit `path` is refused (lastError
  // ERROR_FILENAME_EXCED_RANGE) rather than cut into the name of another file. A file still open from
  // an earlier Open is closed first.
  int Open(const char* filePath, DWORD disposition, DWORD access);

  // Writes count bytes (-1: the text length of buffer); returns the count written, 0 when no file is
  // open or the count is otherwise negative.
  uint32_t Write(const void* buffer, int32_t count);

  // Sets the last-write time from the info text's "\r\nDWCL=" and "\r\nDWCH=" lines (length 0: a
  // terminated text); without either, or without an open file, nothing changes.
  void SetTimeFromInfo(const char* info, int length);

  HANDLE handle = INVALID_HANDLE_VALUE;
  char path[kPathSize] = {};
  uint32_t written = 0;
  uint32_t lastError = 0;

 private:
  void Close();
};
