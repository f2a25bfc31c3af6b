// Fuzzed LZMA2 data (the first four bytes give decodedSize) read by DecodeLzma2Data and by liblzma's raw
// decoder with the filter chain and dictionary that the data's header bytes name: both refuse it, or
// both decode it to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/testing/liblzma_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  if (length < 4 || length > INT32_MAX) return 0;
  int32_t decodedSize;
  std::memcpy(&decodedSize, bytes, 4);
  if (decodedSize > (1 << 20)) decodedSize &= 0xFFFF;
  const std::string disagreement = liblzma_oracle::Disagreement({bytes + 4, length - 4}, decodedSize);
  if (!disagreement.empty()) {
    std::fprintf(stderr, "DecodeLzma2Data and liblzma disagree: %s\n", disagreement.c_str());
    __builtin_trap();
  }
  return 0;
}
