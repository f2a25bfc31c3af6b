// LZMA's range encoder: bits coded with adaptive probabilities, bits coded plain, and the bit trees built
// on them. One encoder writes one LZMA chunk's data.
#pragma once

#include <cstdint>
#include <vector>

namespace lzma_encoder {

// A probability is the chance of a 0 bit in 1/2048ths; each bit coded moves it 1/32 of the way towards
// what was seen.
constexpr int kProbabilityBits = 11;
constexpr uint32_t kProbabilityOne = 1u << kProbabilityBits;
constexpr uint16_t kProbabilityHalf = kProbabilityOne / 2;
constexpr int kProbabilityMoveBits = 5;

class RangeEncoder {
 public:
  explicit RangeEncoder(std::vector<uint8_t>& out) : out_(out) {}
  RangeEncoder(const RangeEncoder&) = delete;
  RangeEncoder& operator=(const RangeEncoder&) = delete;

  void Bit(uint16_t& probability, uint32_t bit) {
    const uint32_t bound = (range_ >> kProbabilityBits) * probability;
    if (bit == 0) {
      range_ = bound;
      probability = static_cast<uint16_t>(probability + ((kProbabilityOne - probability) >> kProbabilityMoveBits));
    } else {
      low_ += bound;
      range_ -= bound;
      probability = static_cast<uint16_t>(probability - (probability >> kProbabilityMoveBits));
    }
    Normalize();
  }

  // The low `count` bits of value, highest first, each with probability one half.
  void DirectBits(uint32_t value, int count) {
    while (count-- > 0) {
      range_ >>= 1;
      low_ += range_ & (0u - ((value >> count) & 1));
      Normalize();
    }
  }

  // The low `bits` bits of symbol, highest first, each with the probability of the bits above it:
  // probabilities[1] for the first, probabilities[2 or 3] for the second...
  void Tree(uint16_t* probabilities, int bits, uint32_t symbol) {
    uint32_t node = 1;
    while (bits-- > 0) {
      const uint32_t bit = (symbol >> bits) & 1;
      Bit(probabilities[node], bit);
      node = node << 1 | bit;
    }
  }

  // As Tree, lowest bit first.
  void ReverseTree(uint16_t* probabilities, int bits, uint32_t symbol) {
    uint32_t node = 1;
    while (bits-- > 0) {
      const uint32_t bit = symbol & 1;
      symbol >>= 1;
      Bit(probabilities[node], bit);
      node = node << 1 | bit;
    }
  }

  // The bytes the data will take once finished: those written, those held back for a carry, and the four
  // that finishing adds.
  size_t FinishedSize() const { return out_.size() + static_cast<size_t>(pending_) + 4; }

  // Writes out everything coded; the data is then FinishedSize() bytes long.
  void Finish() {
    for (int i = 0; i < 5; ++i) ShiftLow();
  }

  // Empties the output and starts the next data.
  void Restart() {
    out_.clear();
    low_ = 0;
    range_ = 0xFFFFFFFFu;
    cache_ = 0;
    pending_ = 1;
  }

 private:
  static constexpr uint32_t kTop = 1u << 24;

  void Normalize() {
    if (range_ < kTop) {
      range_ <<= 8;
      ShiftLow();
    }
  }

  // Moves the top byte of low out. A byte is held back while a carry could still reach it: the byte
  // before a run of 0xFF, and the run.
  void ShiftLow() {
    if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
      const uint8_t carry = static_cast<uint8_t>(low_ >> 32);
      uint8_t byte = cache_;
      do {
        out_.push_back(static_cast<uint8_t>(byte + carry));
        byte = 0xFF;
      } while (--pending_ != 0);
      cache_ = static_cast<uint8_t>(low_ >> 24);
    }
    ++pending_;
    low_ = (low_ & 0x00FFFFFFu) << 8;
  }

  std::vector<uint8_t>& out_;
  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint8_t cache_ = 0;      // the first byte held back; the stream's first byte is this 0
  uint64_t pending_ = 1;   // bytes held back: the cache and the 0xFF bytes after it
};

}  // namespace lzma_encoder
