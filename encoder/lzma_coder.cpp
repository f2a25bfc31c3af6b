/*
 * Codes LZMA packets through one set of templates whose sink is either a RangeEncoder that writes
 * the bits or a BitPriceCounter that prices them; both are instantiated at the end. Code
 * classifies a packet against the repeated distances, writes the isMatch bit and dispatches to
 * Literal, ShortRep, Rep or Match. It then advances the state and reps by the same classification.
 * Reset sets every probability to one half, and Restore copies another coder's model; both count
 * in resets_, as the other counters record lengths and distances coded.
 */
#include "encoder/lzma_coder.h"

#include <iterator>

#include "encoder/lzma_prices.h"

namespace lzma_encoder {

namespace {

template <size_t kSize>
void Halve(uint16_t (&probabilities)[kSize]) {
  std::fill_n(probabilities, kSize, kProbabilityHalf);
}

template <size_t kRows, size_t kSize>
void Halve(uint16_t (&rows)[kRows][kSize]) {
  for (auto& row : rows) Halve(row);
}

void Halve(LengthProbabilities& probabilities) {
  probabilities.choice = kProbabilityHalf;
  probabilities.choice2 = kProbabilityHalf;
  Halve(probabilities.low);
  Halve(probabilities.mid);
  Halve(probabilities.high);
}

}  // namespace

PacketCoder::PacketCoder(Properties properties) : properties_(properties) { Reset(); }

void PacketCoder::Reset() {
  Probabilities& p = probabilities_;
  Halve(p.isMatch);
  Halve(p.isRep);
  Halve(p.isRepG0);
  Halve(p.isRepG1);
  Halve(p.isRepG2);
  Halve(p.isRep0Long);
  Halve(p.distanceSlot);
  Halve(p.distanceSpecial);
  Halve(p.align);
  Halve(p.length);
  Halve(p.repLength);
  // Only the literal tables the properties reach are reset: lc=3, lp=0 gives 0x300 << 3 = 6144
  // entries out of the 0x300 << 4 allocated.
  std::fill_n(p.literal, kLiteralCoderSize << (properties_.lc + properties_.lp), kProbabilityHalf);
  state_ = 0;
  std::fill(std::begin(reps_), std::end(reps_), 0u);
  ++resets_;
}

// Counts as a reset, since the probabilities change all at once here too.
void PacketCoder::Restore(const PacketCoder& earlier) {
  probabilities_ = earlier.probabilities_;
  state_ = earlier.state_;
  std::copy(std::begin(earlier.reps_), std::end(earlier.reps_), reps_);
  ++resets_;
}

template <class Coder>
void PacketCoder::Code(Coder& rc, const uint8_t* data, size_t pos, Packet packet) {
  const uint32_t posState = static_cast<uint32_t>(pos) & PositionMask();
  const PacketCoding coding = CodingOf(packet, reps_);
  // Written for every packet: 0 for a literal, 1 for any kind of match or repeat.
  rc.Bit(probabilities_.isMatch[state_][posState], coding.kind != PacketKind::kLiteral);
  switch (coding.kind) {
    case PacketKind::kLiteral:
      Literal(rc, data, pos);
      break;
    case PacketKind::kShortRep:
      ShortRep(rc, posState);
      break;
    case PacketKind::kRep:
      Rep(rc, coding.index, packet.length, posState);
      break;
    case PacketKind::kMatch:
      Match(rc, packet.length, packet.distance - 1, posState);
      break;
  }
  // Advance classifies the packet again against the reps as they were before the update, so the
  // state follows the kind that was just coded.
  Advance(state_, reps_, packet);
}

template <class Coder>
void PacketCoder::Literal(Coder& rc, const uint8_t* data, size_t pos) {
  // At position 0 no byte precedes, so 0 stands in as the previous byte.
  uint16_t* probabilities = probabilities_.literal + LiteralOffset(pos, pos > 0 ? data[pos - 1] : 0);
  const uint32_t byte = data[pos];
  if (state_ < kLiteralStates) {
    rc.Tree(probabilities, 8, byte);
  } else {
    // After a match, the byte at the last distance predicts this one: while their bits agree, each bit
    // has probabilities of its own for a 0 and for a 1 bit there (from 0x100 on); from the first
    // difference on, those of a plain literal.
    uint32_t match = data[pos - reps_[0] - 1];
    uint32_t offset = 0x100;
    uint32_t node = 1;
    for (int i = 7; i >= 0; --i) {
      const uint32_t bit = (byte >> i) & 1;
      // The shift brings match's next bit to the 0x100 place, so matchBit is 0 or 0x100. For byte
      // 0x80 after match byte 0x00, the first bits differ: offset drops to 0 and the other seven
      // bits use probabilities[node] as in a plain tree.
      match <<= 1;
      const uint32_t matchBit = match & offset;
      rc.Bit(probabilities[offset + matchBit + node], bit);
      node = node << 1 | bit;
      if ((matchBit != 0) != (bit != 0)) offset = 0;
    }
  }
}

template <class Coder>
void PacketCoder::Match(Coder& rc, uint32_t length, uint32_t distance0, uint32_t posState) {
  Probabilities& p = probabilities_;
  rc.Bit(p.isRep[state_], 0);
  Length(rc, p.length, length, posState);
  // For distance0 = 100: top bit 6, slot 2*6 + 1 = 13, 5 footer bits, base 96, reduced 4. Slot 13
  // is below 14, so those 5 bits go through the reverse tree at distanceSpecial + 83.
  const uint32_t slot = DistanceSlot(distance0);
  rc.Tree(p.distanceSlot[DistanceState(length)], kDistanceSlotBits, slot);
  if (slot >= kDistanceModelStart) {
    const int footerBits = SlotFooterBits(slot);
    const uint32_t base = SlotBase(slot);
    const uint32_t reduced = distance0 - base;
    if (slot < kDistanceModelEnd) {
      rc.ReverseTree(p.distanceSpecial + base - slot, footerBits, reduced);
    } else {
      // From slot 14 up, the footer bits above the low four are written without a model; slot 14's
      // 6 footer bits give 2 direct bits and 4 aligned ones.
      rc.DirectBits(reduced >> kAlignBits, footerBits - kAlignBits);
      rc.ReverseTree(p.align, kAlignBits, reduced & kAlignMask);
      ++alignedCoded_;
    }
  }
  ++distancesCoded_;
}

template <class Coder>
void PacketCoder::Rep(Coder& rc, int index, uint32_t length, uint32_t posState) {
  Probabilities& p = probabilities_;
  rc.Bit(p.isRep[state_], 1);
  if (index == 0) {
    rc.Bit(p.isRepG0[state_], 0);
    // The 1 tells a repeat of the last distance with a length apart from a short repeat, which
    // writes 0 here.
    rc.Bit(p.isRep0Long[state_][posState], 1);
  } else {
    rc.Bit(p.isRepG0[state_], 1);
    if (index == 1) {
      rc.Bit(p.isRepG1[state_], 0);
    } else {
      rc.Bit(p.isRepG1[state_], 1);
      // Index 2 writes 0 and index 3 writes 1.
      rc.Bit(p.isRepG2[state_], static_cast<uint32_t>(index - 2));
    }
  }
  Length(rc, p.repLength, length, posState);
}

template <class Coder>
void PacketCoder::ShortRep(Coder& rc, uint32_t posState) {
  Probabilities& p = probabilities_;
  rc.Bit(p.isRep[state_], 1);
  rc.Bit(p.isRepG0[state_], 0);
  rc.Bit(p.isRep0Long[state_][posState], 0);
}

template <class Coder>
void PacketCoder::Length(Coder& rc, LengthProbabilities& probabilities, uint32_t length,
                 uint32_t posState) {
  ++lengthsCoded_;
  // Length 20 gives symbol 18, so choice is 1; 10 remains, so choice2 is 1, and the high tree
  // codes 2. Length 273 gives 255, the last high symbol.
  uint32_t symbol = length - kMatchMinLength;
  if (symbol < kLengthLowSymbols) {
    rc.Bit(probabilities.choice, 0);
    rc.Tree(probabilities.low[posState], 3, symbol);
    return;
  }
  rc.Bit(probabilities.choice, 1);
  symbol -= kLengthLowSymbols;
  if (symbol < kLengthMidSymbols) {
    rc.Bit(probabilities.choice2, 0);
    rc.Tree(probabilities.mid[posState], 3, symbol);
    return;
  }
  rc.Bit(probabilities.choice2, 1);
  rc.Tree(probabilities.high, 8, symbol - kLengthMidSymbols);
}

// The template bodies are in this file, so these are the only sinks callers can use.
template void PacketCoder::Code(RangeEncoder&, const uint8_t*, size_t, Packet);
template void PacketCoder::Code(BitPriceCounter&, const uint8_t*, size_t, Packet);

}  // namespace lzma_encoder
