// A file handle that the extraction writes through: open, write, stamp with the time from an entry's
// info text, and close when the object goes. Paths are wide, so that any folder a user has can hold it.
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

  // CreateFileW with share mode FILE_SHARE_READ and FILE_ATTRIBUTE_NORMAL. 1 when a file is open (lastError
  // 0), else 0 with the system's error in lastError. A path that does not fit `path` is refused (lastError
  // ERROR_FILENAME_EXCED_RANGE) rather than cut into the name of another file. A file still open from
  // an earlier Open is closed first.
  int Open(const wchar_t* filePath, DWORD disposition, DWORD access);
  // The same for a path of any length (a tree's file, in the long-path form): the path is used where it
  // is, not copied, and must stay unchanged while the file is open; `path` stays empty.
  int OpenInPlace(const wchar_t* filePath, DWORD disposition, DWORD access);

  // Writes count bytes (-1: the text length of buffer); returns the count written, 0 when no file is
  // open or the count is otherwise negative.
  uint32_t Write(const void* buffer, int32_t count);

  // Sets the last-write time from the info text's "\r\nDWCL=" and "\r\nDWCH=" lines (length 0: a
  // terminated text); without either, or without an open file, nothing changes.
  void SetTimeFromInfo(const char* info, int length);

  // Closes the open file, as the destructor would.
  void Close();

  // Closes the open file and deletes it: what was written of a file that could not be written whole
  // must not pass for it. 1 when it is gone.
  int Discard();

  HANDLE handle = INVALID_HANDLE_VALUE;
  wchar_t path[kPathSize] = {};
  uint32_t written = 0;
  uint32_t lastError = 0;

 private:
  int OpenPath(const wchar_t* filePath, DWORD disposition, DWORD access);

  const wchar_t* openPath_ = path;  // what Discard deletes
};
