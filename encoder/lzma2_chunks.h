// LZMA2 chunks, writer's side: the packets of one dictionary (a segment of the input that starts with a
// dictionary reset) coded into LZMA chunks of at most 2 MiB of data and 64 KiB coded, each chunk that
// its coding would not shrink stored as it is instead; and bytes that the parse found not worth coding
// stored without being coded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/lzma_coder.h"
#include "encoder/range_encoder.h"

namespace lzma_encoder {

constexpr size_t kChunkDataMax = size_t{1} << 21;
constexpr size_t kChunkCodedMax = size_t{1} << 16;
constexpr size_t kStoredChunkMax = size_t{1} << 16;

// The control bytes: the end of the stream, stored chunks with and without a dictionary reset, and LZMA
// chunks with the bits 5 and 6 saying what they reset (0: nothing, 1: the state, 2: the state and new
// properties, 3: those and the dictionary).
constexpr uint8_t kEndOfStream = 0x00;
constexpr uint8_t kStoredResetDictionary = 0x01;
constexpr uint8_t kStored = 0x02;
constexpr uint8_t kLzmaChunk = 0x80;
enum class ChunkReset : uint8_t { kNothing = 0, kState = 1, kProperties = 2, kDictionary = 3 };

class ChunkWriter {
 public:
  // Appends the chunks of `data` from `start` on to out. The first chunk resets the dictionary; or, for
  // a piece of a stream that goes on (`goesOn`), the bytes before start are the dictionary already, and
  // the first LZMA chunk resets only the state and sets the properties, which an earlier piece may never
  // have sent when all its chunks were stored.
  ChunkWriter(std::span<const uint8_t> data, Properties properties, std::vector<uint8_t>& out, size_t start = 0,
              bool goesOn = false);
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  const PacketCoder& Coder() const { return coder_; }

  // Codes the packet at the next position, after ending the chunk when the packet would not fit in it.
  void Add(Packet packet);

  // Stores the `size` bytes at the next position as they are, after ending the chunk: the coder's
  // state and distances go on over them, as the decoder's do.
  void AddStored(size_t size);

  // Ends the chunk at the position: a file ends there, or the data.
  void Finish();

  // The longest distance of the packets in LZMA chunks: the dictionary must reach it.
  uint32_t LongestDistance() const { return longestDistance_; }

 private:
  void EndChunk();
  void WriteLzmaChunk(size_t size);
  void WriteStoredChunks(size_t start, size_t size);

  std::span<const uint8_t> data_;
  Properties properties_;
  std::vector<uint8_t>& out_;
  PacketCoder coder_;
  PacketCoder chunkStartCoder_;  // the coder as the current chunk started
  std::vector<uint8_t> coded_;
  RangeEncoder rc_;
  size_t pos_ = 0;         // the next packet's position
  size_t chunkStart_ = 0;  // where the current chunk's data starts
  ChunkReset reset_ = ChunkReset::kDictionary;  // what the next LZMA chunk must reset: the dictionary or
                                                // the properties (after a stored one that reset it)
  bool dictionaryReset_ = true;                 // the next chunk, whatever its kind, resets the dictionary
  uint32_t longestDistance_ = 0;
  uint32_t chunkLongestDistance_ = 0;  // of the current chunk's packets
};

}  // namespace lzma_encoder
