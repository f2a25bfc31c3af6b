// Any bytes, as kelpack packs them, decode to themselves: the smallest block EncodeBlock finds, and the
// block of a stage combination that EncodeBlockWith does not refuse.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/block_decoder.h"
#include "archive/block_format.h"
#include "encoder/block_encoder.h"

namespace {

void DecodesToInput(const std::vector<uint8_t>& block, std::span<const uint8_t> input) {
  // Exactly decodedSize bytes, and at least one, so that a write past the data is caught.
  std::vector<uint8_t> decoded(input.size() > 0 ? input.size() : 1);
  const int32_t size = static_cast<int32_t>(input.size());
  if (DecodeBlock(block.data(), static_cast<int32_t>(block.size()), decoded.data(), size) != size) __builtin_trap();
  for (size_t i = 0; i < input.size(); ++i)
    if (decoded[i] != input[i]) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  // The first byte names a stage combination to write on its own: EncodeBlock keeps only the blocks
  // that decode right, so a wrong one would otherwise only cost size. Inputs are kept short enough for
  // the optimal parse to leave the fuzzer its speed.
  if (length < 1 || length > (1 << 14)) return 0;
  const uint8_t flag = static_cast<uint8_t>((bytes[0] & 1 ? CT_STAGE_RUNS : 0) | (bytes[0] & 2 ? CT_STAGE_LZ : 0) |
                                            (bytes[0] & 4 ? CT_STAGE_PREFIX : 0));
  const std::span<const uint8_t> input(bytes + 1, length - 1);
  const std::vector<uint8_t> best = EncodeBlock(input);
  DecodesToInput(best, input);
  if (const std::optional<std::vector<uint8_t>> block = EncodeBlockWith(input, flag)) {
    if (block->size() < best.size()) __builtin_trap();  // EncodeBlock keeps the smallest
    DecodesToInput(*block, input);
  }
  return 0;
}
