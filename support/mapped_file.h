// A whole file read through the page cache: mapped, not copied into memory of the program's own, so that
// reading an archive costs no zero fill, no copy and no page of memory beyond the cache's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

class MappedFile {
 public:
  // KelpackError when the file cannot be opened or mapped, or is 2 GiB or larger (an archive's offsets
  // are 32-bit).
  explicit MappedFile(const std::filesystem::path& path);
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;  // null for an empty file, which maps to nothing
  size_t size_ = 0;
};
