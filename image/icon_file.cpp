/*
 * Turns an icon file into its images. It first checks the 6-byte header: reserved 0, type 1, and a
 * nonzero count. For each 16-byte directory entry, it keeps the first 12 bytes as the description
 * a group resource stores, and copies the image bytes that the entry's size and offset name.
 */
#include "image/icon_file.h"

#include "support/file_io.h"
#include "support/little_endian.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kHeader = 6;
constexpr size_t kDirectoryEntry = 16;
constexpr size_t kDescription = 12;  // what a group resource keeps of a directory entry


}  // namespace

std::vector<IconImage> ReadIconFile(const Bytes& file) {
  if (file.size() < kHeader || Little16(file, 0) != 0 || Little16(file, 2) != 1 || Little16(file, 4) == 0)
    throw KelpackError("not an icon file (.ico)");
  const size_t count = Little16(file, 4);
  if (kHeader + count * kDirectoryEntry > file.size()) throw KelpackError("the icon file is cut short");
  std::vector<IconImage> images;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kHeader + i * kDirectoryEntry;
    const uint32_t size = Little32(file, entry + 8);
    const uint32_t offset = Little32(file, entry + 12);
    // The sum is done in 64 bits so it cannot wrap. For example, offset 0xFFFFFFF0 plus size 0x20
    // would wrap to 0x10 in 32 bits and pass the check.
    if (uint64_t{offset} + size > file.size() || size == 0) throw KelpackError("the icon file is cut short");
    images.push_back({Bytes(file.begin() + static_cast<ptrdiff_t>(entry),
                            file.begin() + static_cast<ptrdiff_t>(entry + kDescription)),
                      Bytes(file.begin() + offset, file.begin() + offset + size)});
  }
  return images;
}
