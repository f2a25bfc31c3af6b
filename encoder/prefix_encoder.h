// The prefix-code stage, writer's side: the inverse of DecodePrefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/byte_stats.h"

// Encodes input as a stage header and codes. The table lists the byte values in use, most frequent
// first; the class widths w0, w1, w2 (0 to 8) are those that give the fewest bytes of all 729. The last
// byte is filled with 0 bits; when the last code is a lone closing 1 that ends a byte, a zero byte follows
// it, since the decoder yields nothing for a closing 1 in the very last bit of the data.
std::vector<uint8_t> EncodePrefix(std::span<const uint8_t> input);

// The same with the class widths given (each 0 to 8) instead of chosen.
std::vector<uint8_t> EncodePrefixWith(std::span<const uint8_t> input, int w0, int w1, int w2);

// EncodePrefix in two steps: the plan knows the size of the output before writing it, so that the block
// writer writes only the smallest of its candidates. The input must outlive the plan; its counts may be
// given when they are known.
class PrefixPlan {
 public:
  explicit PrefixPlan(std::span<const uint8_t> input) : PrefixPlan(input, CountBytes(input)) {}
  PrefixPlan(std::span<const uint8_t> input, const ByteCounts& counts);

  size_t Size() const { return size_; }
  std::vector<uint8_t> Encode() const;

 private:
  std::span<const uint8_t> input_;
  ByteCounts counts_;
  int widths_[4];
  size_t size_;
};
