#include "encoder/lzma2_chunks.h"

#include <algorithm>

namespace lzma_encoder {

namespace {

// More than any packet can add to a chunk's coded bytes: a match's 22 bits of the model cost at most 6.1
// bits each at the most lopsided probability (31/2048), and its distance 26 plain bits more.
constexpr size_t kPacketCodedMax = 64;

// An LZMA chunk's header: the control byte, the data's size and the coded size (each less one), and the
// properties when it sets them.
constexpr size_t kLzmaHeaderBytes = 5;
constexpr size_t kStoredHeaderBytes = 3;

}  // namespace

ChunkWriter::ChunkWriter(std::span<const uint8_t> data, Properties properties, std::vector<uint8_t>& out, size_t start,
                         bool goesOn)
    : data_(data),
      properties_(properties),
      out_(out),
      coder_(properties),
      chunkStartCoder_(coder_),
      rc_(coded_),
      pos_(start),
      chunkStart_(start),
      reset_(goesOn ? ChunkReset::kProperties : ChunkReset::kDictionary),
      dictionaryReset_(!goesOn) {
  coded_.reserve(kChunkCodedMax + kPacketCodedMax);
}

void ChunkWriter::Add(Packet packet) {
  if (pos_ - chunkStart_ + packet.length > kChunkDataMax || rc_.FinishedSize() + kPacketCodedMax > kChunkCodedMax)
    EndChunk();
  coder_.Code(rc_, data_.data(), pos_, packet);
  chunkLongestDistance_ = std::max(chunkLongestDistance_, packet.distance);
  pos_ += packet.length;
}

void ChunkWriter::Finish() { EndChunk(); }

// Nothing was coded since the chunk ended: the coder stands as the next chunk starts.
void ChunkWriter::AddStored(size_t size) {
  EndChunk();
  if (size == 0) return;
  // Stored bytes take as much room out as in: room for the rest of the data, should it all be stored,
  // lets the output grow once rather than by doubling, each time copied and its memory new.
  const size_t rest = data_.size() - pos_;
  const size_t most = rest + kStoredHeaderBytes * (rest / kStoredChunkMax + 1);
  if (out_.capacity() - out_.size() < most) out_.reserve(out_.size() + most);
  WriteStoredChunks(pos_, size);
  // A stored chunk that resets the dictionary asks for new properties, which the next LZMA chunk sets.
  if (reset_ == ChunkReset::kDictionary) reset_ = ChunkReset::kProperties;
  dictionaryReset_ = false;
  pos_ += size;
  chunkStart_ = pos_;
}

// The decoder's state goes on over stored data as it stood before it: the coder goes back there. But a
// stored chunk that resets the dictionary asks for new properties, which reset the state too.
void ChunkWriter::EndChunk() {
  const size_t size = pos_ - chunkStart_;
  if (size == 0) return;
  rc_.Finish();
  const bool properties = reset_ >= ChunkReset::kProperties;
  const size_t lzmaBytes = kLzmaHeaderBytes + properties + coded_.size();
  const size_t storedBytes = size + kStoredHeaderBytes * ((size + kStoredChunkMax - 1) / kStoredChunkMax);
  if (storedBytes < lzmaBytes) {
    WriteStoredChunks(chunkStart_, size);
    if (reset_ == ChunkReset::kDictionary) {
      coder_.Reset();
      reset_ = ChunkReset::kProperties;
    } else {
      coder_.Restore(chunkStartCoder_);
    }
  } else {
    WriteLzmaChunk(size);
    reset_ = ChunkReset::kNothing;
    longestDistance_ = std::max(longestDistance_, chunkLongestDistance_);
  }
  chunkLongestDistance_ = 0;
  dictionaryReset_ = false;
  chunkStart_ = pos_;
  chunkStartCoder_ = coder_;
  rc_.Restart();
}

void ChunkWriter::WriteLzmaChunk(size_t size) {
  const size_t data = size - 1, coded = coded_.size() - 1;
  out_.push_back(static_cast<uint8_t>(kLzmaChunk | static_cast<uint8_t>(reset_) << 5 | data >> 16));
  out_.push_back(static_cast<uint8_t>(data >> 8));
  out_.push_back(static_cast<uint8_t>(data));
  out_.push_back(static_cast<uint8_t>(coded >> 8));
  out_.push_back(static_cast<uint8_t>(coded));
  if (reset_ >= ChunkReset::kProperties) out_.push_back(properties_.Byte());
  out_.insert(out_.end(), coded_.begin(), coded_.end());
}

void ChunkWriter::WriteStoredChunks(size_t start, size_t size) {
  for (size_t done = 0; done < size;) {
    const size_t piece = std::min(size - done, kStoredChunkMax);
    out_.push_back(dictionaryReset_ && done == 0 ? kStoredResetDictionary : kStored);
    out_.push_back(static_cast<uint8_t>((piece - 1) >> 8));
    out_.push_back(static_cast<uint8_t>(piece - 1));
    const uint8_t* from = data_.data() + start + done;
    out_.insert(out_.end(), from, from + piece);
    done += piece;
  }
}

}  // namespace lzma_encoder
