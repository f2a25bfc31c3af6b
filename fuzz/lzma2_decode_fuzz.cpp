// Decodes fuzzed LZMA2 data (the first four bytes give decodedSize) into a buffer of exactly decodedSize
// bytes, twice: into a zero-filled buffer, which an error leaves holding zeros, and into one filled with
// other bytes, which must decode alike. The output is the dictionary, so a read of a byte the decoder has
// not written would show as a difference.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/lzma2_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  if (length < 4 || length > INT32_MAX) return 0;
  int32_t decodedSize;
  std::memcpy(&decodedSize, bytes, 4);
  // Sizes are kept small enough to allocate; negative ones go through, and must write nothing.
  if (decodedSize > (1 << 20)) decodedSize &= 0xFFFF;
  const size_t room = decodedSize > 0 ? static_cast<size_t>(decodedSize) : 0;
  const std::vector<uint8_t> stored(bytes + 4, bytes + length);  // exact size: no read beyond it goes unseen
  const int32_t storedLength = static_cast<int32_t>(stored.size());

  std::vector<uint8_t> zeroed(room, 0x00);
  const int32_t first = DecodeLzma2Data(stored.data(), storedLength, zeroed.data(), decodedSize);
  std::vector<uint8_t> filled(room, 0xA5);
  const int32_t second = DecodeLzma2Data(stored.data(), storedLength, filled.data(), decodedSize);

  if (first != second) __builtin_trap();
  if (first != 0 && first != decodedSize) __builtin_trap();
  if (first == decodedSize && decodedSize > 0) {
    if (zeroed != filled) __builtin_trap();
  } else {
    for (uint8_t b : zeroed)
      if (b != 0x00) __builtin_trap();
  }
  return 0;
}
