// The prefix-code stage: a header lists the byte values in use and the widths of four code classes; each
// byte is then a class prefix (0 to 3 zero bits closed by a 1) and an index of the class's width into
// the table, bits read most significant first.
#pragma once

#include <cstdint>

#include "archive/block_format.h"

class PrefixDecoder {
 public:
  // Reads the header. A width above 8 makes DecodeAll fail with CT_ERR_WIDTH. A header cut short fails
  // as a symbol that starts beyond the data (CT_ERR_START_BEYOND); nothing past the input is read.
  PrefixDecoder(const uint8_t* input, int32_t inputLength);

  // Appends every symbol to output, which holds *written bytes of at most capacity (CT_ERR_OUTPUT_FULL
  // beyond); returns 0 or the error. The same symbols and the same error at the same symbol as reading
  // the bits one at a time, but up to three symbols per table lookup while the data lasts. May write up
  // to three bytes past the symbols it gives, within capacity. A scratch buffer (optional, at least
  // capacity bytes, its content lost) lets long data be decoded as two halves side by side.
  int32_t DecodeAll(uint8_t* output, int32_t capacity, int32_t* written, uint8_t* scratch = nullptr,
                    int32_t scratchCapacity = 0);

  // The bit buffer: a machine word.
  using BitWord = uintptr_t;

 private:
  // The longest code: three 0 bits, the closing 1 and an index of 8 bits.
  static constexpr int kFastBits = 12;
  // Long data is decoded through a table indexed by the next 12 bits; building it costs about as much
  // as decoding this many bytes bit by bit.
  static constexpr int32_t kFastTableThreshold = 4096;

  // A position in the data and the bits ahead of it, most significant first, in a word: each lookup
  // then waits only on the previous entry's length, not on a load. The word holds `available` bits
  // loaded from the bytes before `next`.
  struct Chain {
    BitWord bits = 0;
    int available = 0;
    int32_t next = 0;
    int64_t Position() const { return int64_t{next} * 8 - available; }
  };

  void BuildFastTable();
  Chain ChainAt(int64_t position) const;
  void Refill(Chain& chain) const;
  uint32_t LookUp(Chain& chain) const;
  int32_t SafeGroups(const Chain& chain, int64_t lastStart, int32_t count, int32_t capacity) const;
  int32_t GroupLookups(Chain& chain, uint8_t* output, int32_t* count) const;
  int32_t OneCode(Chain& chain, uint8_t* symbol) const;
  int32_t DecodeFast(uint8_t* output, int32_t capacity, int32_t* written, uint8_t* scratch, int32_t scratchCapacity);
  bool CommonStart(int64_t from, int64_t lastStart, int64_t* start) const;
  int32_t DecodeHalves(Chain& chain, uint8_t* output, int32_t capacity, int32_t* written, uint8_t* scratch,
                       int32_t scratchCapacity, int64_t lastStart) const;
  // The next symbol into *symbol, or -1 at the end of the data; 0 or the error.
  int32_t NextSymbolExact(int32_t* symbol);

  int32_t headerError_ = 0;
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

// Decodes the stage input into output, at most capacity bytes (CT_ERR_OUTPUT_FULL beyond), the count
// into *written; returns 0 or the error of the malformed input. The scratch buffer as for DecodeAll.
int32_t DecodePrefix(const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t capacity, int32_t* written,
                     uint8_t* scratch = nullptr, int32_t scratchCapacity = 0);
