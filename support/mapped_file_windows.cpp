/*
 * Maps a whole file read-only through a Windows file mapping and unmaps the view on destruction.
 * Failures are gathered into one message, both handles are closed on every path, and only the view
 * remains once the constructor returns.
 */
#include "support/mapped_file.h"

#include <windows.h>

#include <string>
#include <system_error>

#include "support/file_io.h"

namespace {

// Must run straight after the failing call, before any other call can overwrite the thread's last
// error.
std::string LastErrorText() { return std::system_category().message(static_cast<int>(GetLastError())); }

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw KelpackError("cannot read " + PathText(path) + ": " + LastErrorText());
  LARGE_INTEGER size{};
  std::string failure;
  if (!GetFileSizeEx(file, &size)) {
    failure = LastErrorText();
  } else if (size.QuadPart > INT32_MAX) {
    CloseHandle(file);
    throw KelpackError(PathText(path) + " is 2 GiB or larger; payload entries must be smaller");
  } else if (size.QuadPart > 0) {
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    // When the mapping fails, MapViewOfFile is not called, so the error read below is still the
    // one CreateFileMappingW set.
    const void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (!view) {
      failure = LastErrorText();
    } else {
      data_ = static_cast<const uint8_t*>(view);
      size_ = static_cast<size_t>(size.QuadPart);
    }
    // The view keeps the mapping alive.
    if (mapping) CloseHandle(mapping);
  }
  CloseHandle(file);
  if (!failure.empty()) throw KelpackError("cannot read " + PathText(path) + ": " + failure);
}

MappedFile::~MappedFile() {
  if (data_) UnmapViewOfFile(data_);
}
