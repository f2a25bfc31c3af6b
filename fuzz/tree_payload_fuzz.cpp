// Reads a fuzzed tree as the launcher and kelpack read one: TreePayload::Open, then every file through
// ReadFiles, from the mapped archive and again from its bytes in order (EntryStream), which must agree. The first byte chooses how the rest is taken: even, as an archive; odd, as an index (its
// length in the next two bytes) that goes into an archive's first entry as stored LZMA2 chunks, the bytes
// after it the stored data of a run as long as the index's files need, so that the index's layout and the
// files' cutting are reached without a compressor.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <vector>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/entry_stream.h"
#include "archive/payload_archive.h"
#include "archive/tree_index.h"
#include "archive/tree_payload.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Larger declared sizes would be hunts for the cost of big buffers, not for memory errors.
constexpr uint64_t kLargestDecoding = 16 << 20;

void Put32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An entry of its own: header, checkword, no name or info text.
void PutEntry(Bytes& archive, uint32_t mode, const Bytes& stored, uint32_t decodedSize) {
  const size_t at = archive.size();
  Put32(archive, static_cast<uint32_t>(kEntryHeaderBytes + stored.size()));
  Put32(archive, 0);
  Put32(archive, mode);
  Put32(archive, 0);
  Put32(archive, 0);
  Put32(archive, decodedSize);
  archive.insert(archive.end(), stored.begin(), stored.end());
  const uint32_t checkword = EntryCheckword(static_cast<int32_t>(kEntryHeaderBytes + stored.size()), mode, 0, 0,
                                            archive.data() + at + kEntryHeaderBytes);
  for (int i = 0; i < 4; ++i) archive[at + kCheckwordField + i] = static_cast<uint8_t>(checkword >> (8 * i));
}

// The index as LZMA2 data of stored chunks: no filter, a 4 KiB dictionary, then the end marker.
Bytes StoredLzma2(const uint8_t* data, size_t size) {
  Bytes out = {kLzma2FilterNone, 0};
  for (size_t at = 0; at < size;) {
    const size_t chunk = size - at < 0x10000 ? size - at : 0x10000;
    out.push_back(at == 0 ? 0x01 : 0x02);
    out.push_back(static_cast<uint8_t>((chunk - 1) >> 8));
    out.push_back(static_cast<uint8_t>(chunk - 1));
    out.insert(out.end(), data + at, data + at + chunk);
    at += chunk;
  }
  out.push_back(0x00);
  return out;
}

Bytes WrappedIndex(const uint8_t* bytes, size_t length) {
  Bytes archive;
  Put32(archive, 4);
  if (length < 2) return archive;
  const size_t indexSize = std::min<size_t>(length - 2, size_t{bytes[0]} << 8 | bytes[1]);
  const uint8_t* index = bytes + 2;
  PutEntry(archive, kModeTreeIndex, StoredLzma2(index, indexSize), static_cast<uint32_t>(indexSize));
  TreeIndex read;
  if (read.Read(index, indexSize) == CT_OK && read.RunBytes() > 0 && read.RunBytes() <= kLargestDecoding)
    PutEntry(archive, kModeTreeData, Bytes(index + indexSize, bytes + length), static_cast<uint32_t>(read.RunBytes()));
  return archive;
}

bool DeclaresHugeDecodings(const PayloadArchive& archive) {
  uint64_t total = 0;
  EntryWalk walk(archive);
  ArchiveEntry entry;
  while (walk.Next(&entry) == EntryState::kPresent)
    total += static_cast<uint64_t>(entry.decodedSize < 0 ? 0 : entry.decodedSize);
  return total > kLargestDecoding;
}

// Holds every file to what the index says of it.
class Checker : public TreeFileVisitor {
 public:
  explicit Checker(const TreeIndex& index) : index_(index) {}

  bool Begin(const TreeFile& file) override {
    if (open_ || file.number != begun_++) __builtin_trap();
    open_ = true;
    taken_ = 0;
    sum_ = 0;
    std::vector<char16_t> path(file.pathUnits + 1u);
    const int32_t length = index_.Path(file.parent, file.name, file.nameBytes, path.data(),
                                       static_cast<int32_t>(path.size()));
    if (length != static_cast<int32_t>(file.pathUnits) || path[file.pathUnits] != 0) __builtin_trap();
    if (file.pathUnits > kTreePathMaxUnits) __builtin_trap();
    // Components joined by backslashes: none empty, none "." or "..", no other separator or stream.
    for (size_t start = 0; start <= file.pathUnits;) {
      size_t end = start;
      while (end < file.pathUnits && path[end] != u'\\') ++end;
      const size_t units = end - start;
      const bool dots = units <= 2 && path[start] == u'.' && (units == 1 || path[start + 1] == u'.');
      if (units == 0 || dots) __builtin_trap();
      for (size_t i = start; i < end; ++i)
        if (path[i] == u'/' || path[i] == u':') __builtin_trap();
      start = end + 1;
    }
    return true;
  }

  bool Take(const uint8_t* bytes, size_t size) override {
    if (!open_ || size == 0) __builtin_trap();
    taken_ += size;
    for (size_t i = 0; i < size; ++i) sum_ = (sum_ ^ bytes[i]) * 0x100000001B3ull;
    return true;
  }

  bool End(const TreeFile& file, const uint8_t* whole) override {
    if (!open_ || taken_ != file.size) __builtin_trap();
    open_ = false;
    if (whole) {
      uint64_t sum = 0;
      for (uint64_t i = 0; i < file.size; ++i) sum = (sum ^ whole[i]) * 0x100000001B3ull;
      if (sum != sum_) __builtin_trap();
    }
    ++ended_;
    return true;
  }

  uint32_t ended() const { return ended_; }

 private:
  const TreeIndex& index_;
  uint32_t begun_ = 0, ended_ = 0;
  bool open_ = false;
  uint64_t taken_ = 0, sum_ = 0;
};

// The archive's bytes in order, in pieces of varying size, as a file gives them.
class PieceSource : public ByteSource {
 public:
  explicit PieceSource(const Bytes& bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* out, size_t size) override {
    const size_t count = std::min(size, bytes_.size() - at_);
    if (count > 0) std::memcpy(out, bytes_.data() + at_, count);
    at_ += count;
    return count;
  }

 private:
  const Bytes& bytes_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  if (length < 1 || length > INT32_MAX / 2) return 0;
  const Bytes archiveBytes = (bytes[0] & 1) ? WrappedIndex(bytes + 1, length - 1) : Bytes(bytes + 1, bytes + length);
  const PayloadArchive archive{archiveBytes.data(), static_cast<int32_t>(archiveBytes.size())};
  if (DeclaresHugeDecodings(archive)) return 0;
  TreePayload tree;
  if (tree.Open(archive) != CT_OK) return 0;
  if (tree.index().FileBytes() < tree.index().RunBytes()) __builtin_trap();
  Checker checker(tree.index());
  const int32_t read = tree.ReadFiles(checker);
  if (read == CT_OK && checker.ended() != tree.index().FileCount()) __builtin_trap();
  if (read == CT_STOPPED) __builtin_trap();

  PieceSource source(archiveBytes);
  EntryStream stream(source);
  TreePayload streamed;
  if (streamed.Open(stream) != CT_OK) __builtin_trap();
  Checker streamChecker(streamed.index());
  if (streamed.ReadFiles(streamChecker) != read || streamChecker.ended() != checker.ended()) __builtin_trap();
  return 0;
}
