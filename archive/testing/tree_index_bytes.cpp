/*
 * Lays out a tree index field by field from items exactly as given, with no checks on counts,
 * parents or names. All folder fields come first, then each file table in turn.
 */
#include "archive/testing/tree_index_bytes.h"

#include "archive/tree_index.h"

namespace testing_archive {

// Seven bits a byte, lowest first, with the high bit set while more follow. For example, 300
// becomes 0xAC 0x02, and 0 is the single byte 0x00.
void PutTreeNumber(std::vector<uint8_t>& out, uint64_t value) {
  do {
    const uint8_t low = value & 0x7F;
    value >>= 7;
    out.push_back(value ? low | 0x80 : low);
  } while (value);
}

std::vector<uint8_t> HandTreeIndex(const std::vector<HandFolder>& folders, const std::vector<HandFile>& files) {
  std::vector<uint8_t> out{kTreeIndexVersion};
  const auto name = [&](const std::string& text) {
    PutTreeNumber(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
  };
  PutTreeNumber(out, folders.size());
  PutTreeNumber(out, files.size());
  for (const HandFolder& folder : folders) PutTreeNumber(out, folder.parent);
  for (const HandFolder& folder : folders) name(folder.name);
  for (const HandFile& file : files) PutTreeNumber(out, file.parent);
  for (const HandFile& file : files) name(file.name);
  for (const HandFile& file : files) PutTreeNumber(out, file.size);
  uint64_t time = 0;
  for (const HandFile& file : files) {
    const int64_t difference = static_cast<int64_t>(file.time - time);
    // Zigzag keeps small negative differences short: -1 is written as 1 and +1 as 2.
    PutTreeNumber(out, static_cast<uint64_t>(difference) << 1 ^ static_cast<uint64_t>(difference >> 63));
    time = file.time;
  }
  for (const HandFile& file : files) out.push_back(file.flags);
  // All inline data is concatenated after the flags, in the files' order.
  for (const HandFile& file : files) out.insert(out.end(), file.inlineData.begin(), file.inlineData.end());
  return out;
}

}  // namespace testing_archive
