// Walks a fuzzed archive the way the launcher does: names and sizes, then info texts and data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/payload_archive.h"

namespace {
// Larger declared sizes are read for their size only: the fuzzer hunts for memory errors, not for the
// cost of big zero-filled buffers.
constexpr int32_t kLargestBuffer = 1 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  if (length > INT32_MAX) return 0;
  const PayloadArchive archive{bytes, static_cast<int32_t>(length)};
  for (int32_t index = 0;; ++index) {
    char name[64];
    int32_t size = 0;
    if (!archive.ReadEntry(index, name, sizeof name, nullptr, 0, nullptr, &size)) break;
    if (std::strlen(name) >= sizeof name || size < 0) __builtin_trap();

    char info[128];
    archive.ReadEntry(index, nullptr, 0, info, sizeof info, nullptr, nullptr);
    if (std::strlen(info) >= sizeof info) __builtin_trap();

    if (size > kLargestBuffer) continue;
    // The launcher's buffer: decodedSize + 10 bytes, at least 256 - here exactly decodedSize + 1, the
    // least that plain data needs, so any write beyond it is caught.
    std::vector<uint8_t> data(static_cast<size_t>(size) + 1);
    int32_t capacity = size;
    archive.ReadEntry(index, nullptr, 0, nullptr, 0, data.data(), &capacity);
    // A capacity too small must leave the buffer alone.
    if (size > 0) {
      std::vector<uint8_t> small(static_cast<size_t>(size), 0xA5);
      capacity = size - 1;
      archive.ReadEntry(index, nullptr, 0, nullptr, 0, small.data(), &capacity);
      for (uint8_t b : small)
        if (b != 0xA5) __builtin_trap();
    }
  }
  return 0;
}
