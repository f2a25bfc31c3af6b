#include "archive/prefix_decoder.h"

#include "archive/compress_error.h"

namespace {
// Code lengths in the fast table that stand for errors instead: four 0 bits, and a table position of
// 256 or more. Real lengths run from 1 to 12.
constexpr uint16_t kFourZeroBits = 0;
constexpr uint16_t kBeyondTable = 15;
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
    int k = 0;
    uint32_t base = 0;
    while (k < kPrefixClassCount && ((window >> (kFastBits - 1 - k)) & 1) == 0) base += 1u << width_[k++];
    if (k == kPrefixClassCount) {
      fastTable_[window] = kFourZeroBits << 8;
      continue;
    }
    const int length = k + 1 + width_[k];
    const uint32_t position = base + ((window >> (kFastBits - length)) & mask_[k]);
    fastTable_[window] =
        position >= 256 ? kBeyondTable << 8 : static_cast<uint16_t>(length << 8 | table_[position]);
  }
  fast_ = true;
}

inline uint8_t PrefixDecoder::FastSymbol(int32_t* byte, int* bit) const {
  const uint8_t* p = data_ + *byte;
  const uint32_t bits = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  const uint16_t entry = fastTable_[(bits >> (24 - kFastBits - *bit)) & ((1u << kFastBits) - 1)];
  const int length = entry >> 8;
  if (length == kFourZeroBits) RaiseCompressError(CT_ERR_CLASS);
  if (length == kBeyondTable) RaiseCompressError(CT_ERR_TABLE_POSITION);
  *bit += length;
  *byte += *bit >> 3;
  *bit &= 7;
  return static_cast<uint8_t>(entry);
}

bool PrefixDecoder::NextSymbol(uint8_t* symbol) {
  // With two more bytes after the current one, no code can reach the end of the data, so the end
  // rules cannot apply and one table lookup gives the same result as the exact walk.
  if (fast_ && bytePosition_ + 3 <= dataLength_) {
    *symbol = FastSymbol(&bytePosition_, &bitPosition_);
    return true;
  }
  return NextSymbolExact(symbol);
}

void PrefixDecoder::DecodeAll(uint8_t* output, int32_t capacity, int32_t* written) {
  if (fast_ && bytePosition_ + 3 <= dataLength_) {
    // The bits ahead sit in a 64-bit buffer, most significant first, so each lookup waits only on the
    // previous code's length, not on a load.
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
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i) word = word << 8 | data_[next + i];
        bits |= word >> available;
        next += (63 - available) >> 3;
        available |= 56;
      } else {
        while (available <= 56 && next < dataLength_) {
          bits |= static_cast<uint64_t>(data_[next++]) << (56 - available);
          available += 8;
        }
      }
      const uint16_t entry = fastTable_[bits >> (64 - kFastBits)];
      const int length = entry >> 8;
      if (length == kFourZeroBits) RaiseCompressError(CT_ERR_CLASS);
      if (length == kBeyondTable) RaiseCompressError(CT_ERR_TABLE_POSITION);
      bits <<= length;
      available -= length;
      position += length;
      if (count >= capacity) RaiseCompressError(CT_ERR_OUTPUT_FULL);
      output[count++] = static_cast<uint8_t>(entry);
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
