#include "encoder/lzma2_encoder.h"

#include "archive/archive_format.h"
#include "encoder/lzma2_segments.h"
#include "encoder/workers.h"

std::vector<uint8_t> EncodeLzma2Data(std::span<const uint8_t> input, Workers& workers) {
  std::vector<uint8_t> out = {kLzma2FilterNone, 0};
  out[1] = lzma_encoder::AppendLzma2Stream(input, workers, out);
  return out;
}

std::vector<uint8_t> EncodeLzma2Data(std::span<const uint8_t> input) {
  Workers alone(1);
  return EncodeLzma2Data(input, alone);
}
