// The LZMA model, writer's side: the probabilities, the state and the four repeated distances of one
// stream, and how each packet (a literal, a match, a repeated match, a short repeat) is coded with them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "encoder/range_encoder.h"

namespace lzma_encoder {

// The state remembers the kinds of the last packets: below 7 the last was a literal.
constexpr int kStates = 12;
constexpr int kLiteralStates = 7;
constexpr uint8_t StateAfterLiteral(uint8_t state) {
  return static_cast<uint8_t>(state < 4 ? 0 : state < 10 ? state - 3 : state - 6);
}
constexpr uint8_t StateAfterMatch(uint8_t state) { return state < kLiteralStates ? 7 : 10; }
constexpr uint8_t StateAfterRep(uint8_t state) { return state < kLiteralStates ? 8 : 11; }
constexpr uint8_t StateAfterShortRep(uint8_t state) { return state < kLiteralStates ? 9 : 11; }

constexpr int kPositionBitsMax = 4;
constexpr int kPositionStatesMax = 1 << kPositionBitsMax;

// Lengths: 2 to 9 in the low tree (per position state), 10 to 17 in the middle one, 18 to 273 in the high.
constexpr uint32_t kMatchMinLength = 2;
constexpr uint32_t kMatchMaxLength = 273;
constexpr uint32_t kLengthLowSymbols = 8;
constexpr uint32_t kLengthMidSymbols = 8;
constexpr uint32_t kLengthHighSymbols = 256;
constexpr uint32_t kLengthSymbols = kLengthLowSymbols + kLengthMidSymbols + kLengthHighSymbols;

// Distances (stored less one): a 6-bit slot per length class (2, 3, 4, 5 and more), the bits below the
// slot's top two from small reverse trees up to slot 14, and above it plain bits then 4 aligned bits.
constexpr int kDistanceStates = 4;
constexpr int kDistanceSlotBits = 6;
constexpr uint32_t kDistanceSlots = 1u << kDistanceSlotBits;
constexpr uint32_t kDistanceModelStart = 4;
constexpr uint32_t kDistanceModelEnd = 14;
constexpr uint32_t kFullDistances = 128;  // the distances below slot 14's: priced one by one
constexpr int kAlignBits = 4;
constexpr uint32_t kAlignMask = (1u << kAlignBits) - 1;

constexpr uint32_t kLiteralCoderSize = 0x300;
constexpr int kLiteralContextBitsMax = 4;  // lc + lp

constexpr uint32_t DistanceState(uint32_t length) {
  return std::min<uint32_t>(length - kMatchMinLength, kDistanceStates - 1);
}

constexpr uint32_t DistanceSlot(uint32_t distance0) {
  if (distance0 < kDistanceModelStart) return distance0;
  const uint32_t top = static_cast<uint32_t>(std::bit_width(distance0)) - 1;
  return 2 * top + ((distance0 >> (top - 1)) & 1);
}

// The bits below a slot's top two, and the first distance of the slot.
constexpr int SlotFooterBits(uint32_t slot) { return static_cast<int>(slot >> 1) - 1; }
constexpr uint32_t SlotBase(uint32_t slot) { return (2 | (slot & 1)) << SlotFooterBits(slot); }

struct Properties {
  uint8_t lc = 3;  // literal context: high bits of the byte before
  uint8_t lp = 0;  // literal context: low bits of the position
  uint8_t pb = 2;  // position state: low bits of the position

  uint8_t Byte() const { return static_cast<uint8_t>((pb * 5 + lp) * 9 + lc); }
};

struct LengthProbabilities {
  uint16_t choice;   // 0: the low tree
  uint16_t choice2;  // 0: the middle tree
  uint16_t low[kPositionStatesMax][kLengthLowSymbols];
  uint16_t mid[kPositionStatesMax][kLengthMidSymbols];
  uint16_t high[kLengthHighSymbols];
};

// Trees use their probabilities from index 1; distanceSpecial is indexed from a slot's base less the
// slot, which is 1 at the first one.
struct Probabilities {
  uint16_t isMatch[kStates][kPositionStatesMax];
  uint16_t isRep[kStates];
  uint16_t isRepG0[kStates];
  uint16_t isRepG1[kStates];
  uint16_t isRepG2[kStates];
  uint16_t isRep0Long[kStates][kPositionStatesMax];
  uint16_t distanceSlot[kDistanceStates][kDistanceSlots];
  uint16_t distanceSpecial[kFullDistances - kDistanceModelEnd + 1];
  uint16_t align[1u << kAlignBits];
  LengthProbabilities length;
  LengthProbabilities repLength;
  uint16_t literal[kLiteralCoderSize << kLiteralContextBitsMax];
};

// A packet as the parser chooses it and the coder codes it. Distance 0 is a literal (length 1); another
// distance (1 to the bytes behind) is coded as a repeat when it is one of the four last distances (of
// length 1: a short repeat of the last), else as a match. A packet of length 1 whose distance is not the
// last one's is a literal: so packets stay valid after the state is reset.
struct Packet {
  uint32_t length;
  uint32_t distance;
};

// How a packet is coded after the repeated distances `reps` (less one, the last first): a literal, a
// short repeat, a repeat of reps[index], or a match.
enum class PacketKind : uint8_t { kLiteral, kShortRep, kRep, kMatch };
struct PacketCoding {
  PacketKind kind;
  int index;
};

inline PacketCoding CodingOf(Packet packet, const uint32_t* reps) {
  if (packet.distance == 0) return {PacketKind::kLiteral, 0};
  const uint32_t distance0 = packet.distance - 1;
  if (packet.length == 1) return {distance0 == reps[0] ? PacketKind::kShortRep : PacketKind::kLiteral, 0};
  for (int i = 0; i < 4; ++i)
    if (reps[i] == distance0) return {PacketKind::kRep, i};
  return {PacketKind::kMatch, 0};
}

// The state and repeated distances after the packet.
inline void Advance(uint8_t& state, uint32_t* reps, Packet packet) {
  const PacketCoding coding = CodingOf(packet, reps);
  switch (coding.kind) {
    case PacketKind::kLiteral:
      state = StateAfterLiteral(state);
      return;
    case PacketKind::kShortRep:
      state = StateAfterShortRep(state);
      return;
    case PacketKind::kRep: {
      const uint32_t distance0 = reps[coding.index];
      for (int i = coding.index; i > 0; --i) reps[i] = reps[i - 1];
      reps[0] = distance0;
      state = StateAfterRep(state);
      return;
    }
    case PacketKind::kMatch:
      reps[3] = reps[2];
      reps[2] = reps[1];
      reps[1] = reps[0];
      reps[0] = packet.distance - 1;
      state = StateAfterMatch(state);
      return;
  }
}

class PacketCoder {
 public:
  explicit PacketCoder(Properties properties);

  // Back to the start: every probability one half, state 0, every repeated distance 1.
  void Reset();

  // Back to where `earlier`, a copy of this coder, stood: its probabilities, state and distances.
  void Restore(const PacketCoder& earlier);

  // Codes the packet at position pos of data (positions count from the last dictionary reset) into rc: a
  // RangeEncoder, or a BitPriceCounter that prices the bits instead.
  template <class Coder>
  void Code(Coder& rc, const uint8_t* data, size_t pos, Packet packet);

  const Probabilities& Probs() const { return probabilities_; }
  uint8_t State() const { return state_; }
  const uint32_t* Reps() const { return reps_; }  // less one, the last first
  uint32_t PositionMask() const { return (1u << properties_.pb) - 1; }

  // How many lengths, distances and distances with aligned bits were coded so far, and how many times
  // the coder was reset or restored: the prices follow the probabilities from these counts.
  uint64_t LengthsCoded() const { return lengthsCoded_; }
  uint64_t DistancesCoded() const { return distancesCoded_; }
  uint64_t AlignedCoded() const { return alignedCoded_; }
  uint64_t Resets() const { return resets_; }

  // The probabilities of the literal at pos, after the byte `previous`.
  const uint16_t* LiteralProbabilities(size_t pos, uint8_t previous) const {
    return probabilities_.literal + LiteralOffset(pos, previous);
  }

 private:
  size_t LiteralOffset(size_t pos, uint8_t previous) const {
    const uint32_t lpMask = (1u << properties_.lp) - 1;
    return kLiteralCoderSize *
           (((static_cast<uint32_t>(pos) & lpMask) << properties_.lc) + (uint32_t{previous} >> (8 - properties_.lc)));
  }
  template <class Coder>
  void Literal(Coder& rc, const uint8_t* data, size_t pos);
  template <class Coder>
  void Match(Coder& rc, uint32_t length, uint32_t distance0, uint32_t posState);
  template <class Coder>
  void Rep(Coder& rc, int index, uint32_t length, uint32_t posState);
  template <class Coder>
  void ShortRep(Coder& rc, uint32_t posState);
  template <class Coder>
  void Length(Coder& rc, LengthProbabilities& probabilities, uint32_t length, uint32_t posState);

  Properties properties_;
  Probabilities probabilities_;
  uint8_t state_ = 0;
  uint32_t reps_[4] = {};
  uint64_t lengthsCoded_ = 0;
  uint64_t distancesCoded_ = 0;
  uint64_t alignedCoded_ = 0;
  uint64_t resets_ = 0;
};

}  // namespace lzma_encoder
