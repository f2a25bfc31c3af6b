#include "archive/lzma2_stream.h"

#include <cstring>

#include "archive/compress_error.h"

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

uint32_t ReadBig16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

}  // namespace

uint32_t Lzma2DictionarySize(uint8_t dictionaryByte) {
  if (dictionaryByte >= 40) return 0xFFFFFFFFu;
  return (2u | (dictionaryByte & 1u)) << (dictionaryByte / 2 + 11);
}

void Lzma2Stream::Start(uint8_t* window, size_t windowSize, uint32_t dictionarySize, bool slides) {
  output_ = window;
  windowSize_ = windowSize;
  slides_ = slides;
  window_ = {window, 0, dictionarySize};
  position_ = chunkStart_ = touched_ = 0;
  needDictionaryReset_ = needProperties_ = true;
}

size_t Lzma2Stream::SlidingWindowSize(uint32_t dictionarySize) {
  const uint64_t size = uint64_t{dictionarySize} + kSlideAlignment + kChunkMax;
  return size < SIZE_MAX ? static_cast<size_t>(size) : SIZE_MAX;
}

int32_t Lzma2Stream::Read(const uint8_t** next, const uint8_t* end, size_t wanted, bool toTheEnd, ChunkSink* sink) {
  const uint8_t* p = *next;
  size_t produced = 0;
  int32_t error = CT_OK;
  for (;;) {
    if (produced == wanted && !toTheEnd) break;
    if (p == end) {
      error = toTheEnd ? CT_ERR_LZMA2_NO_END : CT_ERR_RUN_ENTRY_SHORT;
      break;
    }
    const uint8_t control = *p++;
    if (control == kControlEnd) {
      if (p != end) {
        error = CT_ERR_LZMA2_TRAILING;
      } else if (produced != wanted) {
        error = CT_ERR_LZMA2_END_EARLY;
      }
      break;
    }
    if (control > kControlStored && control < kControlLzma) {
      error = CT_ERR_LZMA2_CONTROL;
      break;
    }
    // A dictionary reset drops the bytes before from the dictionary and asks for new properties.
    if (control == kControlStoredReset || (control >= kControlLzma && (control >> 5 & 3) == kResetDictionary)) {
      window_.dictionaryStart = position_;
      needDictionaryReset_ = false;
      needProperties_ = true;
    } else if (needDictionaryReset_) {
      error = CT_ERR_LZMA2_NO_DICTIONARY_RESET;
      break;
    }
    const size_t room = wanted - produced;
    error = control < kControlLzma ? ReadStoredChunk(p, end, room) : ReadLzmaChunk(control, p, end, room);
    if (error) break;
    // The chunk's bytes end at the position (a slide may have moved the window down before it).
    const size_t size = position_ - chunkStart_;
    produced += size;
    if (sink && !sink->Take(output_ + chunkStart_, size)) {
      error = CT_STOPPED;
      break;
    }
  }
  *next = p;
  return error;
}

// Stored bytes, which join the dictionary; the LZMA state goes on past them.
int32_t Lzma2Stream::ReadStoredChunk(const uint8_t*& p, const uint8_t* end, size_t room) {
  if (end - p < 2) return CT_ERR_LZMA2_CHUNK_HEADER_CUT;
  const size_t size = ReadBig16(p) + 1;
  p += 2;
  if (static_cast<size_t>(end - p) < size) return CT_ERR_LZMA2_CHUNK_DATA_CUT;
  if (size > room) return CT_ERR_LZMA2_OUTPUT_FULL;
  MakeRoom(size);
  touched_ = position_ + size;
  std::memcpy(output_ + position_, p, size);
  p += size;
  position_ += size;
  return CT_OK;
}

int32_t Lzma2Stream::ReadLzmaChunk(uint8_t control, const uint8_t*& p, const uint8_t* end, size_t room) {
  const uint32_t reset = control >> 5 & 3;
  const ptrdiff_t headerSize = reset >= kResetProperties ? 5 : 4;
  if (end - p < headerSize) return CT_ERR_LZMA2_CHUNK_HEADER_CUT;
  const size_t unpacked = ((static_cast<size_t>(control & 0x1F) << 16) | ReadBig16(p)) + 1;
  const size_t packed = ReadBig16(p + 2) + 1;
  if (reset >= kResetProperties) {
    LzmaProperties properties;
    if (!ReadLzmaProperties(p[4], &properties)) return CT_ERR_LZMA2_PROPERTIES;
    lzma_.SetProperties(properties);
    needProperties_ = false;
  } else if (needProperties_) {
    return CT_ERR_LZMA2_NO_PROPERTIES;
  }
  if (reset >= kResetState) lzma_.Reset();
  p += headerSize;
  if (static_cast<size_t>(end - p) < packed) return CT_ERR_LZMA2_CHUNK_DATA_CUT;
  if (unpacked > room) return CT_ERR_LZMA2_OUTPUT_FULL;
  MakeRoom(unpacked);
  touched_ = position_ + unpacked;
  if (const int32_t error = lzma_.DecodeChunk(p, packed, window_, position_, position_ + unpacked)) return error;
  p += packed;
  position_ += unpacked;
  return CT_OK;
}

// Before a chunk of `size` bytes: a sliding window that cannot take it moves its last dictionary's worth
// of bytes to its start. The shift is a multiple of the alignment, so positions keep their low bits; a
// dictionary reset that falls before the bytes kept is placed at such a position below them, where the
// model sees what it saw: at least the dictionary's size since the reset.
void Lzma2Stream::MakeRoom(size_t size) {
  chunkStart_ = position_;
  if (!slides_ || position_ + size <= windowSize_) return;
  const uint64_t keep = uint64_t{window_.dictionarySize} + kSlideAlignment;
  if (position_ <= keep) return;
  const size_t shift = static_cast<size_t>(position_ - keep) & ~(kSlideAlignment - 1);
  std::memmove(output_, output_ + shift, position_ - shift);
  position_ -= shift;
  chunkStart_ = position_;
  window_.dictionaryStart =
      window_.dictionaryStart >= shift ? window_.dictionaryStart - shift : window_.dictionaryStart % kSlideAlignment;
}
