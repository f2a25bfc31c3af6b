#include "encoder/lzma_prices.h"

#include <algorithm>

namespace lzma_encoder {

namespace {

constexpr uint64_t kLengthsBetweenPricings = 64;
constexpr uint64_t kDistancesBetweenPricings = 64;
constexpr uint64_t kAlignedBetweenPricings = 16;

uint32_t TreePrice(const uint16_t* probabilities, int bits, uint32_t symbol) {
  uint32_t price = 0;
  uint32_t node = 1;
  while (bits-- > 0) {
    const uint32_t bit = (symbol >> bits) & 1;
    price += BitPrice(probabilities[node], bit);
    node = node << 1 | bit;
  }
  return price;
}

uint32_t ReverseTreePrice(const uint16_t* probabilities, int bits, uint32_t symbol) {
  uint32_t price = 0;
  uint32_t node = 1;
  while (bits-- > 0) {
    const uint32_t bit = symbol & 1;
    symbol >>= 1;
    price += BitPrice(probabilities[node], bit);
    node = node << 1 | bit;
  }
  return price;
}

void PriceLengthCoder(const LengthProbabilities& p, uint32_t posStates, uint32_t (*table)[kLengthSymbols]) {
  const uint32_t low = BitPrice0(p.choice);
  const uint32_t mid = BitPrice1(p.choice) + BitPrice0(p.choice2);
  const uint32_t high = BitPrice1(p.choice) + BitPrice1(p.choice2);
  uint32_t highPrices[kLengthHighSymbols];
  for (uint32_t s = 0; s < kLengthHighSymbols; ++s) highPrices[s] = high + TreePrice(p.high, 8, s);
  for (uint32_t posState = 0; posState < posStates; ++posState) {
    uint32_t* prices = table[posState];
    for (uint32_t s = 0; s < kLengthLowSymbols; ++s) prices[s] = low + TreePrice(p.low[posState], 3, s);
    for (uint32_t s = 0; s < kLengthMidSymbols; ++s)
      prices[kLengthLowSymbols + s] = mid + TreePrice(p.mid[posState], 3, s);
    std::copy(std::begin(highPrices), std::end(highPrices), prices + kLengthLowSymbols + kLengthMidSymbols);
  }
}

}  // namespace

uint32_t LiteralPrice(const uint16_t* probabilities, uint32_t byte) { return TreePrice(probabilities, 8, byte); }

uint32_t MatchedLiteralPrice(const uint16_t* probabilities, uint32_t byte, uint32_t matchByte) {
  uint32_t price = 0;
  uint32_t offset = 0x100;
  uint32_t node = 1;
  for (int i = 7; i >= 0; --i) {
    const uint32_t bit = (byte >> i) & 1;
    matchByte <<= 1;
    const uint32_t matchBit = matchByte & offset;
    price += BitPrice(probabilities[offset + matchBit + node], bit);
    node = node << 1 | bit;
    if ((matchBit != 0) != (bit != 0)) offset = 0;
  }
  return price;
}

uint32_t RepIndexPrice(const Probabilities& p, uint8_t state, uint32_t posState, int index) {
  if (index == 0) return BitPrice0(p.isRepG0[state]) + BitPrice1(p.isRep0Long[state][posState]);
  const uint32_t g0 = BitPrice1(p.isRepG0[state]);
  if (index == 1) return g0 + BitPrice0(p.isRepG1[state]);
  return g0 + BitPrice1(p.isRepG1[state]) + BitPrice(p.isRepG2[state], static_cast<uint32_t>(index - 2));
}

PriceTables::PriceTables(size_t maxDistance)
    : slots_(std::max(kDistanceModelEnd,
                      DistanceSlot(static_cast<uint32_t>(std::max<size_t>(maxDistance, 1) - 1)) + 1)) {}

void PriceTables::Refresh(const PacketCoder& coder) {
  const bool all = coder.Resets() != resetsPriced_;
  resetsPriced_ = coder.Resets();
  if (all || coder.LengthsCoded() - lengthsPriced_ >= kLengthsBetweenPricings) PriceLengths(coder);
  if (all || coder.DistancesCoded() - distancesPriced_ >= kDistancesBetweenPricings) PriceDistances(coder);
  if (all || coder.AlignedCoded() - alignedPriced_ >= kAlignedBetweenPricings) PriceAlign(coder);
}

void PriceTables::PriceLengths(const PacketCoder& coder) {
  const uint32_t posStates = coder.PositionMask() + 1;
  PriceLengthCoder(coder.Probs().length, posStates, length_);
  PriceLengthCoder(coder.Probs().repLength, posStates, repLength_);
  lengthsPriced_ = coder.LengthsCoded();
}

void PriceTables::PriceDistances(const PacketCoder& coder) {
  const Probabilities& p = coder.Probs();
  for (uint32_t state = 0; state < kDistanceStates; ++state) {
    for (uint32_t slot = 0; slot < slots_; ++slot) {
      slot_[state][slot] = TreePrice(p.distanceSlot[state], kDistanceSlotBits, slot);
      if (slot >= kDistanceModelEnd) slot_[state][slot] += static_cast<uint32_t>(SlotFooterBits(slot) - kAlignBits) << kPriceShift;
    }
    for (uint32_t distance0 = 0; distance0 < kFullDistances; ++distance0) {
      const uint32_t slot = DistanceSlot(distance0);
      uint32_t price = slot_[state][slot];
      if (slot >= kDistanceModelStart) {
        const uint32_t base = SlotBase(slot);
        price += ReverseTreePrice(p.distanceSpecial + base - slot, SlotFooterBits(slot), distance0 - base);
      }
      fullDistance_[state][distance0] = price;
    }
  }
  distancesPriced_ = coder.DistancesCoded();
}

void PriceTables::PriceAlign(const PacketCoder& coder) {
  for (uint32_t s = 0; s <= kAlignMask; ++s) align_[s] = ReverseTreePrice(coder.Probs().align, kAlignBits, s);
  alignedPriced_ = coder.AlignedCoded();
}

}  // namespace lzma_encoder
