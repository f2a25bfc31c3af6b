// Fuzzed runs read by the run decoder, entry by entry, and by liblzma's raw decoder as one stream. The
// input: a byte (bits 0-1: entries less one; bit 7: make one entry's size wrong), three bytes that choose
// where the entries are cut, then the run's stored data (the filter byte, the dictionary byte, the
// stream). The cuts fall between the stream's chunks as its headers tell, and each entry's decoded size is
// what its chunks' headers say, so a stream liblzma accepts without a filter is a run the decoder must
// accept: both refuse it, or both give the same bytes. With a wrong size or a filter only the decoder's
// acceptance is checked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "archive/archive_format.h"
#include "archive/lzma2_run.h"
#include "archive/testing/liblzma_oracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Beyond this much output the fuzzer learns nothing new, and liblzma's buffer stays small.
constexpr uint64_t kMostOutput = uint64_t{4} << 20;
constexpr uint8_t kLargestDictionaryByte = 20;  // 4 MiB

struct Boundary {
  size_t offset;    // in the stored data, after a chunk
  uint64_t output;  // the decoded bytes up to there
};

// The ends of the stream's chunks as their headers give them, up to the end marker, a header that
// breaks the format, or the end of the data.
std::vector<Boundary> ChunkEnds(const Bytes& stored) {
  std::vector<Boundary> ends;
  size_t at = 2;
  uint64_t output = 0;
  while (at < stored.size() && stored[at] != 0 && output < kMostOutput) {
    const uint8_t control = stored[at];
    size_t header, packed, unpacked;
    if (control == 1 || control == 2) {
      if (stored.size() - at < 3) break;
      header = 3;
      unpacked = packed = (size_t{stored[at + 1]} << 8 | stored[at + 2]) + 1;
    } else if (control >= 0x80) {
      header = (control >> 5 & 3) >= 2 ? 6 : 5;
      if (stored.size() - at < header) break;
      unpacked = (size_t{control & 0x1Fu} << 16 | size_t{stored[at + 1]} << 8 | stored[at + 2]) + 1;
      packed = (size_t{stored[at + 3]} << 8 | stored[at + 4]) + 1;
    } else {
      break;
    }
    at += header + packed;
    if (at > stored.size()) break;
    output += unpacked;
    ends.push_back({at, output});
  }
  return ends;
}

class Collector : public ChunkSink {
 public:
  bool Take(const uint8_t* bytes, size_t size) override {
    if (this->bytes.size() + size > kMostOutput + 1) return false;
    this->bytes.insert(this->bytes.end(), bytes, bytes + size);
    return true;
  }
  Bytes bytes;
};

[[noreturn]] void Disagree(const char* what) {
  std::fprintf(stderr, "the run decoder and liblzma disagree: %s\n", what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  if (length < 6) return 0;
  const size_t count = 1 + (bytes[0] & 3);
  const bool wrongSize = bytes[0] & 0x80;
  Bytes stored(bytes + 4, bytes + length);
  stored[1] = stored[1] % (kLargestDictionaryByte + 1);

  // Cut points among the chunk ends; the last entry takes whatever follows the last cut.
  const std::vector<Boundary> ends = ChunkEnds(stored);
  std::vector<Boundary> cuts;
  for (size_t i = 0; i + 1 < count; ++i) cuts.push_back(ends.empty() ? Boundary{2, 0} : ends[bytes[1 + i] % ends.size()]);
  std::sort(cuts.begin(), cuts.end(), [](const Boundary& a, const Boundary& b) { return a.offset < b.offset; });
  const uint64_t total = ends.empty() ? 0 : ends.back().output;
  if (total > kMostOutput) return 0;

  std::vector<Bytes> parts;
  std::vector<int32_t> sizes;
  Boundary from{0, 0};
  for (size_t i = 0; i < count; ++i) {
    const Boundary to = i + 1 < count ? cuts[i] : Boundary{stored.size(), total};
    parts.emplace_back(stored.begin() + static_cast<ptrdiff_t>(from.offset),
                       stored.begin() + static_cast<ptrdiff_t>(to.offset));
    sizes.push_back(static_cast<int32_t>(to.output - from.output));
    from = to;
  }
  if (wrongSize) sizes[bytes[3] % count] += bytes[3] & 0x40 ? 1 : -1;

  uint64_t runSize = 0;
  for (const int32_t size : sizes) runSize += static_cast<uint64_t>(std::max(size, 0));
  RunDecoder decoder;
  Collector output;
  bool accepted = true;
  for (size_t i = 0; i < count; ++i) {
    ArchiveEntry entry{};
    entry.mode = kModeComplementedTexts | kModeRun | (i > 0 ? kModeRunContinues : 0);
    entry.decodedSize = sizes[i];
    entry.stored = parts[i].data();
    entry.storedLength = static_cast<int32_t>(parts[i].size());
    const size_t before = output.bytes.size();
    if (decoder.Decode(entry, i + 1 == count, runSize, &output) != 0) {
      accepted = false;
      break;
    }
    if (output.bytes.size() - before != static_cast<size_t>(sizes[i])) Disagree("an entry gave other than its size");
  }

  const int32_t liblzmaSize = runSize > kMostOutput ? -1 : static_cast<int32_t>(runSize);
  const auto expected = liblzma_oracle::DecodeStoredData(stored, liblzmaSize);
  if (accepted && !expected) Disagree("the decoder accepted a run that liblzma refuses");
  if (accepted && output.bytes != *expected) Disagree("the decoder gave other bytes than liblzma");
  // A run names no filter: liblzma reads one where the filter byte says so, the run decoder refuses it.
  if (!accepted && expected && !wrongSize && stored[0] == 0) Disagree("the decoder refused a run that liblzma accepts");
  return 0;
}
