// The prefix-code stage: a header lists the byte values in use and the widths of four code classes; each
// byte is then a class prefix (0 to 3 zero bits closed by a 1) and an index of the class's width into
// the table, bits read most significant first.
#pragma once

#include <cstdint>

#include "archive/block_format.h"

class PrefixDecoder {
 public:
  // Reads the header. Throws CT_ERR_WIDTH for a width above 8. A header cut short is not an error here:
  // the first NextSymbol raises CT_ERR_START_BEYOND, and nothing past the input is read.
  PrefixDecoder(const uint8_t* input, int32_t inputLength);

  // The next byte into *symbol and true, or false at the end of the data, bit by bit. Throws
  // CtCompressExcept.
  bool NextSymbol(uint8_t* symbol);

  // Appends every remaining symbol to output, which holds *written bytes of at most capacity
  // (CT_ERR_OUTPUT_FULL beyond): the same as NextSymbol in a loop, with the same result and the same
  // error at the same symbol, but up to three symbols per table lookup while the data lasts.
  void DecodeAll(uint8_t* output, int32_t capacity, int32_t* written);

 private:
  // The longest code: three 0 bits, the closing 1 and an index of 8 bits.
  static constexpr int kFastBits = 12;
  // Long data is decoded through a table indexed by the next 12 bits; building it costs about as much
  // as decoding this many bytes bit by bit.
  static constexpr int32_t kFastTableThreshold = 4096;

  void BuildFastTable();
  bool NextSymbolExact(uint8_t* symbol);

  uint8_t width_[kPrefixClassCount] = {};
  uint8_t mask_[kPrefixClassCount] = {};
  uint8_t table_[256] = {};
  const uint8_t* data_ = nullptr;
  int32_t dataLength_ = 0;  // negative when the header claims more than the input holds
  int32_t bytePosition_ = 0;
  int bitPosition_ = 0;     // 0 is the most significant bit
  bool fast_ = false;
  // Per 12-bit window: the whole codes at its start, decoded (see the .cpp).
  uint32_t fastTable_[1 << kFastBits];
};

// Decodes the stage input into output, at most capacity bytes (CT_ERR_OUTPUT_FULL beyond); returns the
// count written. Throws CtCompressExcept on malformed input.
int32_t DecodePrefix(const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t capacity);
