// Words of eight bytes read and stored at any address, and the match copy built on them that the block
// format's LZ stage and the LZMA decoder share: both copy overlapping matches a word at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the word copies assume little-endian");

inline uint64_t Load64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline void Store64(uint8_t* p, uint64_t word) { std::memcpy(p, &word, sizeof word); }

// Copies `count` bytes from `distance` back (1 or more) to out, which has count + 16 bytes of room:
// whole words, each read from bytes already final, the first 16 bytes without a branch on the count
// (most copies are shorter).
[[gnu::always_inline]] inline void CopyMatchWords(uint8_t* out, uint32_t distance, uint32_t count) {
  const uint8_t* from = out - distance;
  if (distance >= 8) {
    // Each word lies at least eight bytes back, so overlapping copies repeat as they must.
    Store64(out, Load64(from));
    Store64(out + 8, Load64(from + 8));
    for (uint32_t k = 16; k < count; k += 8) Store64(out + k, Load64(from + k));
    return;
  }
  // A short period: one word of the repeating bytes, stored at steps that are whole periods.
  uint8_t period[8];
  for (uint32_t k = 0; k < 8; ++k) period[k] = from[k % distance];
  const uint64_t word = Load64(period);
  const uint32_t step = 8 - 8 % distance;
  for (uint32_t k = 0; k < count; k += step) Store64(out + k, word);
}
