// The LZMA decoder of LZMA2's compressed chunks: the model (probabilities, the state of the last
// symbols, the four repeated distances) that the chunks share, and the decoding of one chunk's symbols
// straight into the output, which is the dictionary.
#pragma once

#include <cstddef>
#include <cstdint>

struct LzmaProperties {
  uint32_t lc;  // literal context: high bits of the previous byte
  uint32_t lp;  // literal position bits
  uint32_t pb;  // position bits of the other decisions
};

// The properties byte, (pb * 5 + lp) * 9 + lc; false for a byte above 224 and for lc + lp above 4, which
// LZMA2 refuses.
bool ReadLzmaProperties(uint8_t byte, LzmaProperties* properties);

// Where a chunk decodes to: the whole output, whose bytes from the last dictionary reset on are the
// dictionary, of at most dictionarySize bytes back.
struct LzmaWindow {
  uint8_t* output;
  size_t dictionaryStart;
  uint32_t dictionarySize;
};

// The model, about 28 KiB: an object for the stack.
class LzmaDecoder {
 public:
  // The model's probabilities: the decisions of each state and position, the length and distance coders,
  // and 0x300 for each literal context, of which there are at most 16 (lc + lp <= 4).
  static constexpr size_t kProbabilityCount = 1846 + (size_t{0x300} << 4);

  void SetProperties(const LzmaProperties& properties) { properties_ = properties; }
  // The state reset: a fresh model for the current properties.
  void Reset();

  // Decodes one chunk, packedSize bytes of range code, into window.output[position, end): returns 0 or
  // the CompressErrorCode of what was wrong. Writes nothing outside [position, end).
  int32_t DecodeChunk(const uint8_t* packed, size_t packedSize, const LzmaWindow& window, size_t position,
                      size_t end);

 private:
  struct Cursor;
  int32_t DecodeSymbols(Cursor& cursor, const LzmaWindow& window, size_t stop, const uint8_t* inputStop);

  LzmaProperties properties_{3, 0, 2};
  uint32_t state_ = 0;
  uint32_t reps_[4] = {0, 0, 0, 0};  // the last four distances, minus one
  uint16_t probabilities_[kProbabilityCount];
};
