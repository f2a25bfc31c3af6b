#include "encoder/byte_stats.h"

#include <algorithm>
#include <cstring>

ByteCounts CountBytes(std::span<const uint8_t> bytes) {
  // Eight tables, one for each byte of a word read at once: in a run of equal bytes, each increment would
  // otherwise wait for the one before. Their 32-bit counts are added up every GiB, before they can overflow.
  constexpr size_t kStretch = size_t{1} << 30;
  ByteCounts counts{};
  for (size_t start = 0; start < bytes.size(); start += kStretch) {
    const size_t end = std::min(bytes.size(), start + kStretch);
    uint32_t partial[8][256] = {};
    size_t i = start;
    for (; i + 8 <= end; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      for (int k = 0; k < 8; ++k) ++partial[k][(word >> (8 * k)) & 0xFF];
    }
    for (; i < end; ++i) ++partial[0][bytes[i]];
    for (int b = 0; b < 256; ++b)
      for (const auto& table : partial) counts[b] += table[b];
  }
  return counts;
}

uint8_t LeastFrequentByte(std::span<const uint8_t> bytes) { return LeastFrequentByte(CountBytes(bytes)); }

uint8_t LeastFrequentByte(const ByteCounts& counts) {
  int least = 0;
  for (int b = 1; b < 256; ++b)
    if (counts[b] < counts[least]) least = b;
  return static_cast<uint8_t>(least);
}
