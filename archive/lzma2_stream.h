// LZMA2 chunks read into a window of output: the reader that the data of one entry (modes 4 and 5) and
// the entries of a run share. The window is the dictionary: an entry's own buffer, which holds all of
// its output, or a run's window, which slides when a chunk no longer fits, keeping the dictionary's
// worth of bytes before it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/lzma_decoder.h"

// Takes the bytes of each chunk as it is decoded, in order.
class ChunkSink {
 public:
  // False stops the reading (the reader returns CT_STOPPED).
  virtual bool Take(const uint8_t* bytes, size_t size) = 0;

 protected:
  ~ChunkSink() = default;
};

// LZMA2's dictionary size for a dictionary byte of the xz format's property encoding (0 to 40).
uint32_t Lzma2DictionarySize(uint8_t dictionaryByte);

class Lzma2Stream {
 public:
  // The most bytes one chunk decodes to.
  static constexpr size_t kChunkMax = size_t{1} << 21;
  // A sliding window keeps this much more than the dictionary, so that the positions' low bits, which
  // the model's contexts use, stay as they were.
  static constexpr size_t kSlideAlignment = 16;

  // A stream starts with Start: into window[0, windowSize). A window that slides needs room for the
  // dictionary, the alignment and a chunk (SlidingWindowSize); one that does not must hold all the
  // output. The model (28 KiB) is part of the object.
  void Start(uint8_t* window, size_t windowSize, uint32_t dictionarySize, bool slides);
  static size_t SlidingWindowSize(uint32_t dictionarySize);

  // Reads chunks from *next, no further than end, until `wanted` more bytes have been decoded, each
  // chunk's bytes handed to the sink (optional) as they come; then, with `toTheEnd`, the end marker,
  // which must be the last byte before end. *next is left after the last byte read. Returns 0 or the
  // CompressErrorCode of the malformed data: a chunk that would pass `wanted`, the end marker before it,
  // and the data running out (CT_ERR_LZMA2_NO_END with `toTheEnd`, else CT_ERR_RUN_ENTRY_SHORT).
  int32_t Read(const uint8_t** next, const uint8_t* end, size_t wanted, bool toTheEnd, ChunkSink* sink);

  // Where the next byte goes in the window, and how far bytes were written (for a clean-up after an
  // error, in a window that does not slide).
  size_t Position() const { return position_; }
  size_t Touched() const { return touched_; }

 private:
  int32_t ReadStoredChunk(const uint8_t*& p, const uint8_t* end, size_t room);
  int32_t ReadLzmaChunk(uint8_t control, const uint8_t*& p, const uint8_t* end, size_t room);
  void MakeRoom(size_t size);

  uint8_t* output_ = nullptr;
  size_t windowSize_ = 0;
  bool slides_ = false;
  LzmaWindow window_{};
  size_t position_ = 0;
  size_t chunkStart_ = 0;  // where the chunk being read starts in the window
  size_t touched_ = 0;
  bool needDictionaryReset_ = true;
  bool needProperties_ = true;
  LzmaDecoder lzma_;
};
