#include "packer/byte_stats.h"

ByteCounts CountBytes(std::span<const uint8_t> bytes) {
  ByteCounts counts{};
  for (uint8_t b : bytes) ++counts[b];
  return counts;
}

uint8_t LeastFrequentByte(std::span<const uint8_t> bytes) {
  const ByteCounts counts = CountBytes(bytes);
  int least = 0;
  for (int b = 1; b < 256; ++b)
    if (counts[b] < counts[least]) least = b;
  return static_cast<uint8_t>(least);
}
