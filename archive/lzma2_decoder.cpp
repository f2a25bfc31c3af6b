#include "archive/lzma2_decoder.h"

#include <cstring>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/lzma_decoder.h"
#include "archive/x86_filter.h"

namespace {

// A chunk's control byte: 0 ends the data; 1 and 2 are stored chunks, 1 resetting the dictionary;
// from 0x80 an LZMA chunk, with bits 5 and 6 its reset and bits 0 to 4 the top of its unpacked size.
constexpr uint8_t kControlEnd = 0x00;
constexpr uint8_t kControlStoredReset = 0x01;
constexpr uint8_t kControlStored = 0x02;
constexpr uint8_t kControlLzma = 0x80;
// LZMA chunk resets, from bits 5 and 6: each includes the ones before.
constexpr uint32_t kResetState = 1;
constexpr uint32_t kResetProperties = 2;
constexpr uint32_t kResetDictionary = 3;

uint32_t DictionarySize(uint8_t dictionaryByte) {
  if (dictionaryByte == kLzma2HighestDictionaryByte) return 0xFFFFFFFFu;
  return (2u | (dictionaryByte & 1u)) << (dictionaryByte / 2 + 11);
}

uint32_t ReadBig16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// Reads the chunks into output, decodedSize bytes. `touched` follows the bytes written so far, for the
// clean-up after an error.
class ChunkReader {
 public:
  ChunkReader(const uint8_t* data, const uint8_t* end, uint8_t* output, size_t decodedSize, uint32_t dictionarySize)
      : p_(data), end_(end), output_(output), decodedSize_(decodedSize), window_{output, 0, dictionarySize} {}

  int32_t ReadAll() {
    for (;;) {
      if (p_ == end_) return CT_ERR_LZMA2_NO_END;
      const uint8_t control = *p_++;
      if (control == kControlEnd) {
        if (p_ != end_) return CT_ERR_LZMA2_TRAILING;
        return position_ == decodedSize_ ? CT_OK : CT_ERR_LZMA2_END_EARLY;
      }
      if (control > kControlStored && control < kControlLzma) return CT_ERR_LZMA2_CONTROL;
      // A dictionary reset drops the bytes before from the dictionary and asks for new properties.
      if (control == kControlStoredReset || (control >= kControlLzma && (control >> 5 & 3) == kResetDictionary)) {
        window_.dictionaryStart = position_;
        needDictionaryReset_ = false;
        needProperties_ = true;
      } else if (needDictionaryReset_) {
        return CT_ERR_LZMA2_NO_DICTIONARY_RESET;
      }
      const int32_t error = control < kControlLzma ? ReadStoredChunk() : ReadLzmaChunk(control);
      if (error) return error;
    }
  }

  size_t touched() const { return touched_; }

 private:
  // Stored bytes, which join the dictionary; the LZMA state goes on past them.
  int32_t ReadStoredChunk() {
    if (end_ - p_ < 2) return CT_ERR_LZMA2_CHUNK_HEADER_CUT;
    const size_t size = ReadBig16(p_) + 1;
    p_ += 2;
    if (static_cast<size_t>(end_ - p_) < size) return CT_ERR_LZMA2_CHUNK_DATA_CUT;
    if (size > decodedSize_ - position_) return CT_ERR_LZMA2_OUTPUT_FULL;
    touched_ = position_ + size;
    std::memcpy(output_ + position_, p_, size);
    p_ += size;
    position_ += size;
    return CT_OK;
  }

  int32_t ReadLzmaChunk(uint8_t control) {
    const uint32_t reset = control >> 5 & 3;
    const ptrdiff_t headerSize = reset >= kResetProperties ? 5 : 4;
    if (end_ - p_ < headerSize) return CT_ERR_LZMA2_CHUNK_HEADER_CUT;
    const size_t unpacked = ((static_cast<size_t>(control & 0x1F) << 16) | ReadBig16(p_)) + 1;
    const size_t packed = ReadBig16(p_ + 2) + 1;
    if (reset >= kResetProperties) {
      LzmaProperties properties;
      if (!ReadLzmaProperties(p_[4], &properties)) return CT_ERR_LZMA2_PROPERTIES;
      lzma_.SetProperties(properties);
      needProperties_ = false;
    } else if (needProperties_) {
      return CT_ERR_LZMA2_NO_PROPERTIES;
    }
    if (reset >= kResetState) lzma_.Reset();
    p_ += headerSize;
    if (static_cast<size_t>(end_ - p_) < packed) return CT_ERR_LZMA2_CHUNK_DATA_CUT;
    if (unpacked > decodedSize_ - position_) return CT_ERR_LZMA2_OUTPUT_FULL;
    touched_ = position_ + unpacked;
    if (const int32_t error = lzma_.DecodeChunk(p_, packed, window_, position_, position_ + unpacked)) return error;
    p_ += packed;
    position_ += unpacked;
    return CT_OK;
  }

  const uint8_t* p_;
  const uint8_t* const end_;
  uint8_t* const output_;
  const size_t decodedSize_;
  LzmaWindow window_;
  size_t position_ = 0;
  size_t touched_ = 0;
  bool needDictionaryReset_ = true;
  bool needProperties_ = true;
  LzmaDecoder lzma_;
};

int32_t Decode(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize, size_t* touched) {
  if (decodedSize < 0) return CT_ERR_LZMA2_BAD_SIZE;
  if (srcLength < kLzma2HeaderBytes) return CT_ERR_LZMA2_HEADER_CUT;
  const uint8_t filter = src[0];
  if (filter != kLzma2FilterNone && filter != kLzma2FilterX86) return CT_ERR_LZMA2_FILTER;
  if (src[1] > kLzma2HighestDictionaryByte) return CT_ERR_LZMA2_DICTIONARY;
  ChunkReader reader(src + kLzma2HeaderBytes, src + srcLength, dst, static_cast<size_t>(decodedSize),
                     DictionarySize(src[1]));
  const int32_t error = reader.ReadAll();
  *touched = reader.touched();
  if (error) return error;
  if (filter == kLzma2FilterX86) X86Filter(dst, static_cast<size_t>(decodedSize), X86FilterDirection::kDecode);
  return CT_OK;
}

}  // namespace

int32_t DecodeLzma2Quietly(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize) {
  size_t touched = 0;
  const int32_t error = Decode(src, srcLength, dst, decodedSize, &touched);
  if (error != CT_OK && touched > 0) std::memset(dst, 0, touched);
  return error;
}

int32_t DecodeLzma2Data(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize) {
  const int32_t error = DecodeLzma2Quietly(src, srcLength, dst, decodedSize);
  if (error == CT_OK) return decodedSize;
  ReportDecodeError(error);
  return 0;
}
