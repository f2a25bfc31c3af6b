// The range decoder of LZMA: a 32-bit range and the code read so far, taking a byte whenever the range
// falls below 2^24, before each bit as the format's reference decoder does. Everything here is inlined
// into the symbol loop, which keeps the decoder in registers. It reads without bounds: its user makes sure
// that the bytes a symbol can take are there (see LzmaDecoder::DecodeChunk).
#pragma once

#include <cstdint>

constexpr uint32_t kRangeTop = 1u << 24;
constexpr int kProbabilityBits = 11;
constexpr uint16_t kProbabilityStart = 1 << (kProbabilityBits - 1);  // a bit as likely 0 as 1
constexpr int kAdaptShift = 5;

struct RangeDecoder {
  uint32_t range;
  uint32_t code;
  const uint8_t* in;

  [[gnu::always_inline]] inline void Normalize() {
    if (range < kRangeTop) {
      range <<= 8;
      code = (code << 8) | *in++;
    }
  }

  // One bit of the given probability, which learns from it.
  [[gnu::always_inline]] inline uint32_t Bit(uint16_t& probability) {
    Normalize();
    const uint32_t bound = (range >> kProbabilityBits) * probability;
    if (code < bound) {
      range = bound;
      probability = static_cast<uint16_t>(probability + (((1u << kProbabilityBits) - probability) >> kAdaptShift));
      return 0;
    }
    range -= bound;
    code -= bound;
    probability = static_cast<uint16_t>(probability - (probability >> kAdaptShift));
    return 1;
  }

  // The bit of probability p without a branch on its value, for the bits of literals, lengths and slots,
  // which come as they come: a guess at them fails about half the time, a wait for them costs less.
  // *adapted receives p moved towards the bit.
  [[gnu::always_inline]] inline uint32_t BitWithoutBranch(uint32_t p, uint32_t* adapted) {
    Normalize();
    const uint32_t bound = (range >> kProbabilityBits) * p;
    const uint32_t bit = code >= bound;
    range = bit ? range - bound : bound;
    code = bit ? code - bound : code;
    *adapted = bit ? p - (p >> kAdaptShift) : p + (((1u << kProbabilityBits) - p) >> kAdaptShift);
    return bit;
  }

  [[gnu::always_inline]] inline uint32_t BitWithoutBranch(uint16_t& probability) {
    uint32_t adapted;
    const uint32_t bit = BitWithoutBranch(probability, &adapted);
    probability = static_cast<uint16_t>(adapted);
    return bit;
  }

  // `bits` bits, highest first, through the tree of probabilities whose node m is at probabilities[m];
  // the result keeps the tree's leading 1 (2^bits to 2^(bits+1) - 1). Both children of a node are read
  // while its bit is decoded, so that the bit only picks one: the 2^(bits+1) probabilities from the
  // tree's start must be readable, the last level's children being read for nothing.
  [[gnu::always_inline]] inline uint32_t Tree(uint16_t* probabilities, int bits) {
    uint32_t node = 1;
    uint32_t p = probabilities[1];
    for (int i = 0; i < bits; ++i) {
      const uint32_t p0 = probabilities[2 * node];
      const uint32_t p1 = probabilities[2 * node + 1];
      uint32_t adapted;
      const uint32_t bit = BitWithoutBranch(p, &adapted);
      probabilities[node] = static_cast<uint16_t>(adapted);
      node = 2 * node + bit;
      p = bit ? p1 : p0;
    }
    return node;
  }

  // `bits` bits, lowest first, through a tree laid out as for Tree.
  [[gnu::always_inline]] inline uint32_t ReverseTree(uint16_t* probabilities, int bits) {
    uint32_t node = 1;
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
      const uint32_t bit = Bit(probabilities[node]);
      node = (node << 1) | bit;
      value |= bit << i;
    }
    return value;
  }

  // `bits` bits of probability one half each, highest first. The code is compared with the halved range
  // through the sign of their difference, which gives what the format's reference gives for any code,
  // even one that is not below the range (corrupt data).
  [[gnu::always_inline]] inline uint32_t Direct(int bits) {
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
      Normalize();
      range >>= 1;
      code -= range;
      const uint32_t negative = 0u - (code >> 31);  // all ones when code was below the range: bit 0
      code += range & negative;
      value = (value << 1) + (negative + 1);
    }
    return value;
  }
};
