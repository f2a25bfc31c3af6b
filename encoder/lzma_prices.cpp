/*
 * Turns the coder's current probabilities into prices, in sixteenths of a bit, for the parse.
 * Literals and repeat choices are priced bit by bit on each call, while lengths and distances are
 * read from PriceTables, which are filled here by top-down sweeps of the probability trees. Call
 * Refresh after coding and before the tables are read again. PacketPrice picks the kind of packet
 * from the repeated distances, then adds that kind's prefix bits to the table look-ups.
 */
#include "encoder/lzma_prices.h"

#include <algorithm>

namespace lzma_encoder {

namespace {

// Refresh reprices a table only after the coder has coded this many of its items since that table
// was last priced, so between pricings the prices trail the probabilities.
constexpr uint64_t kLengthsBetweenPricings = 64;
constexpr uint64_t kDistancesBetweenPricings = 64;
constexpr uint64_t kAlignedBetweenPricings = 16;

// Walks down from node 1 taking the high bit first, with each child at 2 node + bit: symbol 5 in 3
// bits (101) reads nodes 1, 3 and 6.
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

// Takes the low bit first: symbol 6 in 3 bits (110) reads bits 0, 1, 1 at nodes 1, 2 and 5.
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

// The prices of all 2^bits symbols of a tree, plus `base`, from the top down: each node's price is its
// parent's and the bit that leads to it, so every probability is looked up once.
template <int kBits>
void TreePrices(const uint16_t* probabilities, uint32_t base, uint32_t* prices) {
  // Inner sums fill nodes 1 to 2^kBits - 1 and the leaves fill the upper half, which is copied
  // out; nodes[0] is never used.
  uint32_t nodes[2u << kBits];
  nodes[1] = base;
  for (uint32_t node = 1; node < (1u << kBits); ++node) {
    nodes[2 * node] = nodes[node] + BitPrice0(probabilities[node]);
    nodes[2 * node + 1] = nodes[node] + BitPrice1(probabilities[node]);
  }
  std::copy(nodes + (1u << kBits), nodes + (2u << kBits), prices);
}

void PriceLengthCoder(const LengthProbabilities& p, uint32_t posStates, uint32_t (*table)[kLengthSymbols]) {
  // The choice bits that select the low, mid or high range are priced once, then serve as the base
  // of each tree.
  const uint32_t low = BitPrice0(p.choice);
  const uint32_t mid = BitPrice1(p.choice) + BitPrice0(p.choice2);
  const uint32_t high = BitPrice1(p.choice) + BitPrice1(p.choice2);
  uint32_t highPrices[kLengthHighSymbols];
  // The high tree does not depend on position state, so it is priced once and copied into every
  // row.
  TreePrices<8>(p.high, high, highPrices);
  for (uint32_t posState = 0; posState < posStates; ++posState) {
    uint32_t* prices = table[posState];
    TreePrices<3>(p.low[posState], low, prices);
    TreePrices<3>(p.mid[posState], mid, prices + kLengthLowSymbols);
    std::copy(std::begin(highPrices), std::end(highPrices), prices + kLengthLowSymbols + kLengthMidSymbols);
  }
}

}  // namespace

uint32_t LiteralPrice(const uint16_t* probabilities, uint32_t byte) { return TreePrice(probabilities, 8, byte); }

// As the coder codes it, without a branch: offset stays 0x100 while the bits agree, then drops to 0.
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
    // Bit 8 of matchByte ^ (node << 8) is 1 only when the coded bit differs from the match byte's
    // bit, and that clears offset for good. While offset is 0x100, adding matchBit picks the 0x100
    // or 0x200 set of nodes.
    offset &= ~(matchByte ^ (node << 8));
  }
  return price;
}

uint32_t RepIndexPrice(const Probabilities& p, uint8_t state, uint32_t posState, int index) {
  // Index 0 sends a 1 on isRep0Long, because a 0 there is the short repeat that ShortRepPrice
  // prices.
  if (index == 0) return BitPrice0(p.isRepG0[state]) + BitPrice1(p.isRep0Long[state][posState]);
  const uint32_t g0 = BitPrice1(p.isRepG0[state]);
  if (index == 1) return g0 + BitPrice0(p.isRepG1[state]);
  return g0 + BitPrice1(p.isRepG1[state]) + BitPrice(p.isRepG2[state], static_cast<uint32_t>(index - 2));
}

uint32_t LiteralPacketPrice(const PacketCoder& coder, uint8_t state, const uint8_t* data, size_t pos, uint32_t rep0) {
  const uint32_t posState = static_cast<uint32_t>(pos) & coder.PositionMask();
  const uint16_t* probabilities = coder.LiteralProbabilities(pos, pos > 0 ? data[pos - 1] : 0);
  return BitPrice0(coder.Probs().isMatch[state][posState]) +
         (state < kLiteralStates ? LiteralPrice(probabilities, data[pos])
                                 : MatchedLiteralPrice(probabilities, data[pos], data[pos - rep0 - 1]));
}

uint32_t PacketPrice(const PacketCoder& coder, const PriceTables& tables, uint8_t state, const uint32_t* reps,
                     const uint8_t* data, size_t pos, Packet packet) {
  const Probabilities& p = coder.Probs();
  const uint32_t posState = static_cast<uint32_t>(pos) & coder.PositionMask();
  // Only a match falls through the switch; it is priced after it with its length and its distance
  // less one.
  const PacketCoding coding = CodingOf(packet, reps);
  switch (coding.kind) {
    case PacketKind::kLiteral:
      return LiteralPacketPrice(coder, state, data, pos, reps[0]);
    case PacketKind::kShortRep:
      return ShortRepPrice(p, state, posState);
    case PacketKind::kRep:
      return RepKindPrice(p, state, posState, coding.index) + tables.RepLength(posState, packet.length);
    case PacketKind::kMatch:
      break;
  }
  return MatchKindPrice(p, state, posState) + tables.Length(posState, packet.length) +
         tables.Distance(packet.distance - 1, packet.length);
}

void PriceTables::Refresh(const PacketCoder& coder) {
  // resetsPriced_ starts at UINT64_MAX, so the first call, and any call after a reset, reprices
  // every table.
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
    TreePrices<kDistanceSlotBits>(p.distanceSlot[state], 0, slot_[state]);
    for (uint32_t slot = kDistanceModelEnd; slot < kDistanceSlots; ++slot)
      slot_[state][slot] += static_cast<uint32_t>(SlotFooterBits(slot) - kAlignBits) << kPriceShift;
    for (uint32_t distance0 = 0; distance0 < kFullDistances; ++distance0) {
      const uint32_t slot = DistanceSlot(distance0);
      uint32_t price = slot_[state][slot];
      // Slots below kDistanceModelStart have no footer. Above kFullDistances, Distance adds align_
      // to slot_ in place of this reverse tree.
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
