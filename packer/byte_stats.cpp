#include "packer/byte_stats.h"

ByteCounts CountBytes(std::span<const uint8_t> bytes) {
  // Four tables in turn: in a run of equal bytes, each increment would otherwise wait for the one before.
  ByteCounts partial[4] = {};
  size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    ++partial[0][bytes[i]];
    ++partial[1][bytes[i + 1]];
    ++partial[2][bytes[i + 2]];
    ++partial[3][bytes[i + 3]];
  }
  for (; i < bytes.size(); ++i) ++partial[0][bytes[i]];
  for (int b = 0; b < 256; ++b) partial[0][b] += partial[1][b] + partial[2][b] + partial[3][b];
  return partial[0];
}

uint8_t LeastFrequentByte(std::span<const uint8_t> bytes) { return LeastFrequentByte(CountBytes(bytes)); }

uint8_t LeastFrequentByte(const ByteCounts& counts) {
  int least = 0;
  for (int b = 1; b < 256; ++b)
    if (counts[b] < counts[least]) least = b;
  return static_cast<uint8_t>(least);
}
