// What coding costs with the coder's current probabilities, in sixteenths of a bit: single bits and
// literals looked up as needed, lengths and distances from tables that follow the probabilities as they
// move. Integers only, so that every build prices alike and writes the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "encoder/lzma_coder.h"

namespace lzma_encoder {

constexpr int kPriceShift = 4;
constexpr uint32_t kInfinitePrice = 1u << 30;

// 16 log2(2048 / w) for a probability w in the middle of each sixteenth of the range, from 256 log2 w
// found by squaring w's mantissa bit after bit.
constexpr uint32_t Log2Times256(uint32_t w) {
  uint32_t integer = 0;
  while ((w >> integer) > 1) ++integer;
  uint64_t mantissa = (uint64_t{w} << 16) >> integer;  // [1, 2) in 16 fraction bits
  uint32_t fraction = 0;
  for (int bit = 0; bit < 8; ++bit) {
    mantissa = (mantissa * mantissa) >> 16;
    fraction <<= 1;
    if (mantissa >= uint64_t{2} << 16) {
      mantissa >>= 1;
      fraction |= 1;
    }
  }
  return integer * 256 + fraction;
}

constexpr std::array<uint32_t, (kProbabilityOne >> kPriceShift)> MakeBitPrices() {
  std::array<uint32_t, (kProbabilityOne >> kPriceShift)> prices{};
  for (uint32_t i = 0; i < prices.size(); ++i)
    prices[i] = (kProbabilityBits * 256 - Log2Times256(i * 16 + 8) + 8) >> kPriceShift;
  return prices;
}

// The price of a bit of the given probability, by sixteenths of the probability.
inline constexpr std::array<uint32_t, (kProbabilityOne >> kPriceShift)> kBitPrices = MakeBitPrices();

// A 1 bit costs what a 0 bit of the complementary probability does; the complement is taken as
// 2047 - p, a flip of the bits, so that either bit is priced without a branch.
constexpr uint32_t kProbabilityMask = kProbabilityOne - 1;
inline uint32_t BitPrice(uint16_t probability, uint32_t bit) {
  return kBitPrices[(probability ^ (kProbabilityMask & (0u - bit))) >> kPriceShift];
}
inline uint32_t BitPrice0(uint16_t probability) { return kBitPrices[probability >> kPriceShift]; }
inline uint32_t BitPrice1(uint16_t probability) { return kBitPrices[(probability ^ kProbabilityMask) >> kPriceShift]; }

uint32_t LiteralPrice(const uint16_t* probabilities, uint32_t byte);
uint32_t MatchedLiteralPrice(const uint16_t* probabilities, uint32_t byte, uint32_t matchByte);

// The price of choosing repeated distance `index` (0 to 3) for a repeat longer than one byte.
uint32_t RepIndexPrice(const Probabilities& probabilities, uint8_t state, uint32_t posState, int index);

// What each kind of packet costs in `state` at a position of position state posState, its length and
// distance left out.
inline uint32_t MatchKindPrice(const Probabilities& p, uint8_t state, uint32_t posState) {
  return BitPrice1(p.isMatch[state][posState]) + BitPrice0(p.isRep[state]);
}
inline uint32_t RepKindPrice(const Probabilities& p, uint8_t state, uint32_t posState, int index) {
  return BitPrice1(p.isMatch[state][posState]) + BitPrice1(p.isRep[state]) + RepIndexPrice(p, state, posState, index);
}
inline uint32_t ShortRepPrice(const Probabilities& p, uint8_t state, uint32_t posState) {
  return BitPrice1(p.isMatch[state][posState]) + BitPrice1(p.isRep[state]) + BitPrice0(p.isRepG0[state]) +
         BitPrice0(p.isRep0Long[state][posState]);
}

// The literal at pos of data in `state`; after a match it is coded against the byte at the last
// distance (rep0, less one).
uint32_t LiteralPacketPrice(const PacketCoder& coder, uint8_t state, const uint8_t* data, size_t pos, uint32_t rep0);

class PriceTables {
 public:
  // Reprices the tables whose probabilities have moved enough since they were last priced: lengths every
  // 64 coded, distances every 64, the aligned bits every 16; all of them the first time and after the
  // coder was reset.
  void Refresh(const PacketCoder& coder);

  uint32_t Length(uint32_t posState, uint32_t length) const { return length_[posState][length - kMatchMinLength]; }
  uint32_t RepLength(uint32_t posState, uint32_t length) const {
    return repLength_[posState][length - kMatchMinLength];
  }
  // The distance, less one, of a match of `length`.
  uint32_t Distance(uint32_t distance0, uint32_t length) const {
    const uint32_t state = DistanceState(length);
    if (distance0 < kFullDistances) return fullDistance_[state][distance0];
    return slot_[state][DistanceSlot(distance0)] + align_[distance0 & kAlignMask];
  }

 private:
  void PriceLengths(const PacketCoder& coder);
  void PriceDistances(const PacketCoder& coder);
  void PriceAlign(const PacketCoder& coder);

  uint32_t length_[kPositionStatesMax][kLengthSymbols];
  uint32_t repLength_[kPositionStatesMax][kLengthSymbols];
  uint32_t slot_[kDistanceStates][kDistanceSlots];  // with the plain bits below the slot, the aligned ones left out
  uint32_t fullDistance_[kDistanceStates][kFullDistances];
  uint32_t align_[1u << kAlignBits];
  uint64_t lengthsPriced_ = 0, distancesPriced_ = 0, alignedPriced_ = 0;
  uint64_t resetsPriced_ = UINT64_MAX;
};

// What the packet at pos of data costs in `state` after the repeated distances reps, as the parse adds
// it up.
uint32_t PacketPrice(const PacketCoder& coder, const PriceTables& tables, uint8_t state, const uint32_t* reps,
                     const uint8_t* data, size_t pos, Packet packet);

// Stands in for the range encoder to price what the coder would code, bit by bit, leaving the
// probabilities as they are.
class BitPriceCounter {
 public:
  void Bit(const uint16_t& probability, uint32_t bit) { price_ += BitPrice(probability, bit); }
  void DirectBits(uint32_t, int count) { price_ += static_cast<uint32_t>(count) << kPriceShift; }
  void Tree(const uint16_t* probabilities, int bits, uint32_t symbol) {
    uint32_t node = 1;
    while (bits-- > 0) {
      const uint32_t bit = (symbol >> bits) & 1;
      Bit(probabilities[node], bit);
      node = node << 1 | bit;
    }
  }
  void ReverseTree(const uint16_t* probabilities, int bits, uint32_t symbol) {
    uint32_t node = 1;
    while (bits-- > 0) {
      const uint32_t bit = symbol & 1;
      symbol >>= 1;
      Bit(probabilities[node], bit);
      node = node << 1 | bit;
    }
  }
  uint32_t Price() const { return price_; }

 private:
  uint32_t price_ = 0;
};

}  // namespace lzma_encoder
