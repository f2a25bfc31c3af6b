/*
 * Builds an entry's stored data: picks the filter from the input's header, runs the x86 filter
 * over a copy when chosen, then appends the LZMA2 stream after two header bytes.
 */
#include "encoder/lzma2_encoder.h"

#include "archive/archive_format.h"
#include "archive/x86_filter.h"
#include "encoder/lzma2_filter_choice.h"
#include "encoder/lzma2_segments.h"
#include "encoder/workers.h"

std::vector<uint8_t> EncodeLzma2Data(std::span<const uint8_t> input, Workers& workers) {
  const uint8_t filter = Lzma2FilterFor(input);
  // The second byte waits for the dictionary byte that AppendLzma2Stream returns.
  std::vector<uint8_t> out = {filter, 0};
  if (filter == kLzma2FilterX86) {
    // X86Filter rewrites its buffer in place, and the input is read-only.
    std::vector<uint8_t> filtered(input.begin(), input.end());
    X86Filter(filtered.data(), filtered.size(), X86FilterDirection::kEncode);
    out[1] = lzma_encoder::AppendLzma2Stream(filtered, lzma_encoder::kStreamSettings, workers, out);
  } else {
    out[1] = lzma_encoder::AppendLzma2Stream(input, lzma_encoder::kStreamSettings, workers, out);
  }
  return out;
}

std::vector<uint8_t> EncodeLzma2Data(std::span<const uint8_t> input) {
  Workers alone(1);
  return EncodeLzma2Data(input, alone);
}
