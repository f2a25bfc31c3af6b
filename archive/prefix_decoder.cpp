#include "archive/prefix_decoder.h"

#include "archive/compress_error.h"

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
}

bool PrefixDecoder::NextSymbol(uint8_t* symbol) {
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
  uint8_t symbol;
  while (decoder.NextSymbol(&symbol)) {
    if (written >= capacity) RaiseCompressError(CT_ERR_OUTPUT_FULL);
    output[written++] = symbol;
  }
  return written;
}
