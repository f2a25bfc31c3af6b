#include "archive/prefix_decoder.h"

#include <bit>
#include <cstring>

#include "archive/compress_error.h"

namespace {

// A fast table entry describes the whole codes at the start of a 12-bit window: up to three symbols
// (bits 0 to 23, the first in the low byte), their total length in bits (24 to 27), how many there are
// (28 to 29) and, when there are none, why (30 to 31): the window starts with four 0 bits, or with a
// code that selects a table position of 256 or more.
constexpr int kLengthShift = 24;
constexpr int kCountShift = 28;
constexpr int kErrorShift = 30;
constexpr uint32_t kFourZeroBits = 1;
constexpr uint32_t kBeyondTable = 2;
constexpr int kMaxSymbolsPerEntry = 3;

// The fast path loads and stores whole words: it is written for the little-endian machines that run
// the launcher and its tools.
static_assert(std::endian::native == std::endian::little, "the prefix decoder's fast path assumes little-endian");

// Eight bytes as one number, the first byte most significant: one load and a byte swap.
inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return __builtin_bswap64(word);
}

}  // namespace

PrefixDecoder::PrefixDecoder(const uint8_t* input, int32_t inputLength) {
  if (inputLength < kPrefixHeaderBytes) {
    dataLength_ = inputLength - kPrefixHeaderBytes;
    return;
  }
  width_[0] = input[0] >> 4;
  width_[1] = input[0] & 0x0F;
  width_[2] = input[1];
  width_[3] = kPrefixFixedWidth;
  for (int k = 0; k < kPrefixClassCount; ++k) {
    if (width_[k] > kPrefixMaxWidth) RaiseCompressError(CT_ERR_WIDTH);
    mask_[k] = static_cast<uint8_t>((1u << width_[k]) - 1);
  }
  const int32_t count = input[2] == 0 ? 256 : input[2];
  const int32_t headerLength = kPrefixHeaderBytes + count;
  const int32_t available = inputLength - kPrefixHeaderBytes;
  for (int32_t p = 0; p < count && p < available; ++p) table_[p] = input[kPrefixHeaderBytes + p];
  dataLength_ = inputLength - headerLength;
  if (dataLength_ >= 0) data_ = input + headerLength;
  if (dataLength_ >= kFastTableThreshold) BuildFastTable();
}

void PrefixDecoder::BuildFastTable() {
  for (uint32_t window = 0; window < (1u << kFastBits); ++window) {
    uint32_t entry = 0;
    int used = 0;  // bits of the window taken by whole codes
    int count = 0;
    while (count < kMaxSymbolsPerEntry) {
      int k = 0;
      uint32_t base = 0;
      while (k < kPrefixClassCount && used + k < kFastBits && ((window >> (kFastBits - 1 - used - k)) & 1) == 0)
        base += 1u << width_[k++];
      if (k == kPrefixClassCount) {
        if (count == 0) entry = kFourZeroBits << kErrorShift;
        break;
      }
      const int length = k + 1 + width_[k];
      if (used + length > kFastBits) break;  // the code does not end inside the window
      const uint32_t position = base + ((window >> (kFastBits - used - length)) & mask_[k]);
      if (position >= 256) {
        if (count == 0) entry = kBeyondTable << kErrorShift;
        break;
      }
      entry |= static_cast<uint32_t>(table_[position]) << (8 * count);
      used += length;
      ++count;
    }
    fastTable_[window] = entry | static_cast<uint32_t>(used) << kLengthShift | static_cast<uint32_t>(count) << kCountShift;
  }
  fast_ = true;
}

bool PrefixDecoder::NextSymbol(uint8_t* symbol) { return NextSymbolExact(symbol); }

void PrefixDecoder::DecodeAll(uint8_t* output, int32_t capacity, int32_t* written) {
  // With two more bytes after the one where a window starts, no code inside the window can meet the
  // end of the data, so the end rules cannot apply and the table gives what the exact walk would.
  if (fast_ && bytePosition_ + 3 <= dataLength_) {
    // The bits ahead sit in a 64-bit buffer, most significant first, so each lookup waits only on the
    // previous entry's length, not on a load.
    int64_t position = int64_t{bytePosition_} * 8 + bitPosition_;  // in bits, of the next code
    int32_t next = bytePosition_ + 1;                                   // the next byte to load
    uint64_t bits = static_cast<uint64_t>(data_[bytePosition_]) << (56 + bitPosition_);
    int available = 8 - bitPosition_;
    int32_t count = *written;
    const uint64_t lastFastPosition = (static_cast<uint64_t>(dataLength_) - 3) * 8 + 7;
    while (static_cast<uint64_t>(position) <= lastFastPosition) {
      if (next + 8 <= dataLength_) {
        // Refill without branching on the count: load 8 bytes, keep what fits. A byte loaded in part
        // is loaded again whole next time, into the same bit positions.
        bits |= LoadBigEndian64(data_ + next) >> available;
        next += (63 - available) >> 3;
        available |= 56;
      } else {
        while (available <= 56 && next < dataLength_) {
          bits |= static_cast<uint64_t>(data_[next++]) << (56 - available);
          available += 8;
        }
      }
      const uint32_t entry = fastTable_[bits >> (64 - kFastBits)];
      const int symbols = static_cast<int>(entry >> kCountShift & 3);
      if (symbols == 0) RaiseCompressError(entry >> kErrorShift == kFourZeroBits ? CT_ERR_CLASS : CT_ERR_TABLE_POSITION);
      if (capacity - count >= 4) {
        // Room for a whole word: one store of the entry, whose low three bytes are the symbols in order;
        // only those the entry holds count.
        std::memcpy(output + count, &entry, 4);
      } else {
        if (symbols > capacity - count) RaiseCompressError(CT_ERR_OUTPUT_FULL);
        for (int i = 0; i < symbols; ++i) output[count + i] = static_cast<uint8_t>(entry >> (8 * i));
      }
      count += symbols;
      const int length = static_cast<int>(entry >> kLengthShift & 15);
      bits <<= length;
      available -= length;
      position += length;
    }
    bytePosition_ = static_cast<int32_t>(position >> 3);
    bitPosition_ = static_cast<int>(position & 7);
    *written = count;
  }
  uint8_t symbol;
  while (NextSymbolExact(&symbol)) {
    if (*written >= capacity) RaiseCompressError(CT_ERR_OUTPUT_FULL);
    output[(*written)++] = symbol;
  }
}

bool PrefixDecoder::NextSymbolExact(uint8_t* symbol) {
  if (bytePosition_ > dataLength_) RaiseCompressError(CT_ERR_START_BEYOND);
  if (bytePosition_ == dataLength_) return false;

  // The class prefix, bit by bit: each 0 moves on to the next class.
  int k = 0;
  uint32_t base = 0;
  for (;;) {
    const int bit = (data_[bytePosition_] >> (7 - bitPosition_)) & 1;
    if (bit == 0) {
      base += 1u << width_[k];
      if (++k == kPrefixClassCount) {
        // Zero bits that fill up the last byte end the data; anywhere else they are an error.
        if (bytePosition_ + 1 >= dataLength_) return false;
        RaiseCompressError(CT_ERR_CLASS);
      }
    }
    if (++bitPosition_ == 8) {
      bitPosition_ = 0;
      // Even the closing 1 of a prefix yields nothing when it is the very last bit of the data.
      if (++bytePosition_ == dataLength_) return false;
    }
    if (bit == 1) break;
  }

  // The index, in one step from at most two bytes.
  const int width = width_[k];
  uint32_t index = 0;
  if (bitPosition_ + width <= 8) {
    index = (data_[bytePosition_] >> (8 - bitPosition_ - width)) & mask_[k];
    bitPosition_ += width;
    if (bitPosition_ == 8) {
      bitPosition_ = 0;
      ++bytePosition_;
    }
  } else {
    if (bytePosition_ + 1 >= dataLength_) RaiseCompressError(CT_ERR_INDEX_BEYOND);
    const int fromNext = bitPosition_ + width - 8;
    const uint32_t high = (static_cast<uint32_t>(data_[bytePosition_]) << fromNext) & 0xFF;
    index = (high | (data_[bytePosition_ + 1] >> (8 - fromNext))) & mask_[k];
    bitPosition_ = fromNext;
    ++bytePosition_;
  }

  const uint32_t position = base + index;
  if (position >= 256) RaiseCompressError(CT_ERR_TABLE_POSITION);
  *symbol = table_[position];
  return true;
}

int32_t DecodePrefix(const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t capacity) {
  PrefixDecoder decoder(input, inputLength);
  int32_t written = 0;
  decoder.DecodeAll(output, capacity, &written);
  return written;
}
