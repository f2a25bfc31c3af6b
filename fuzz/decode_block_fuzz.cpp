// Decodes a fuzzed block with a fuzzed decodedSize into a buffer of exactly decodedSize bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/block_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  if (length < 4 || length > INT32_MAX) return 0;
  int32_t decodedSize;
  std::memcpy(&decodedSize, bytes, 4);
  // The caller's buffer holds decodedSize bytes, so sizes are kept small enough to allocate; negative
  // ones go through, and the decoder must write nothing for them.
  if (decodedSize > (1 << 20)) decodedSize &= 0xFFFF;
  const size_t room = decodedSize > 0 ? static_cast<size_t>(decodedSize) : 0;
  std::vector<uint8_t> dst(room, 0xA5);
  std::vector<uint8_t> block(bytes + 4, bytes + length);  // exact size: no read beyond it goes unseen
  const int32_t written = DecodeBlock(block.data(), static_cast<int32_t>(block.size()), dst.data(), decodedSize);
  if (written < 0 || written > (decodedSize > 0 ? decodedSize : 0)) __builtin_trap();
  if (written == 0)
    for (uint8_t b : dst)
      if (b != 0xA5) __builtin_trap();
  return 0;
}
