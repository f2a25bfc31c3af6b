// The chunks of the LZMA2 stream, read back one header after the other: within LZMA2's limits, each
// segment's first chunk resetting the dictionary and no other, the properties set in the first LZMA chunk
// after it and nothing else reset, incompressible data stored, the end marker last.
#include "encoder/lzma2_chunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/lzma2_segments.h"
#include "encoder/testing/sample_data.h"
#include "encoder/workers.h"

namespace {

using namespace lzma_encoder;
using Bytes = std::vector<uint8_t>;

struct Chunk {
  size_t start;  // where its data starts in the input
  bool stored;
  bool resetsDictionary;
  ChunkReset reset;  // of an LZMA chunk
  size_t size;       // of its data
  size_t coded;      // of an LZMA chunk
  int properties;    // the properties byte, or -1
};

// The chunks of a stream, checked to follow one another up to the end marker, which ends the stream.
std::vector<Chunk> Chunks(const Bytes& stream) {
  std::vector<Chunk> chunks;
  size_t at = 0, start = 0;
  while (true) {
    EXPECT_LT(at, stream.size()) << "no end marker";
    if (at >= stream.size()) return chunks;
    const uint8_t control = stream[at];
    if (control == kEndOfStream) break;
    Chunk chunk{start, control < kLzmaChunk, control == kStoredResetDictionary, ChunkReset::kNothing, 0, 0, -1};
    if (chunk.stored) {
      EXPECT_TRUE(control == kStored || control == kStoredResetDictionary) << "control byte " << int(control);
      chunk.size = (stream[at + 1] << 8 | stream[at + 2]) + 1u;
      at += 3 + chunk.size;
    } else {
      chunk.reset = static_cast<ChunkReset>((control >> 5) & 3);
      chunk.resetsDictionary = chunk.reset == ChunkReset::kDictionary;
      chunk.size = ((control & 0x1F) << 16 | stream[at + 1] << 8 | stream[at + 2]) + 1u;
      chunk.coded = (stream[at + 3] << 8 | stream[at + 4]) + 1u;
      at += 5;
      if (chunk.reset >= ChunkReset::kProperties) chunk.properties = stream[at++];
      at += chunk.coded;
    }
    start += chunk.size;
    chunks.push_back(chunk);
  }
  EXPECT_EQ(at + 1, stream.size()) << "bytes after the end marker";
  return chunks;
}

struct Stream {
  std::string name;
  Bytes input;
  StreamSettings settings;
};

std::vector<Stream> Streams() {
  StreamSettings small = kStreamSettings;
  small.segmentSize = 100000;
  StreamSettings otherProperties = small;
  otherProperties.properties = {0, 2, 1};
  Bytes textAndRandom = sample_data::EnglishLikeText(150001);
  const Bytes random = sample_data::RandomBytes(200003);
  textAndRandom.insert(textAndRandom.end(), random.begin(), random.end());
  const Bytes text = sample_data::EnglishLikeText(50000, 9);
  textAndRandom.insert(textAndRandom.end(), text.begin(), text.end());
  return {
      {"zeros", sample_data::Zeros(5 << 20), kStreamSettings},
      {"random", sample_data::RandomBytes(300000), kStreamSettings},
      {"text, random, text", textAndRandom, kStreamSettings},
      {"text, random, text in segments", textAndRandom, small},
      {"mixed in segments", sample_data::Mixed(1000000), small},
      {"mixed in segments, other properties", sample_data::Mixed(300000), otherProperties},
      {"runs", sample_data::RunsOf(3 << 20), kStreamSettings},
  };
}

TEST(ChunkWriter, WritesChunksAsLzma2ReadsThem) {
  Workers workers(2);
  int codedAfterStored = 0;
  for (const Stream& s : Streams()) {
    Bytes stream;
    AppendLzma2Stream(s.input, s.settings, workers, stream);
    const std::vector<Chunk> chunks = Chunks(stream);
    ASSERT_FALSE(chunks.empty()) << s.name;
    EXPECT_EQ(chunks.back().start + chunks.back().size, s.input.size()) << s.name;
    bool propertiesSet = false, afterStored = false;
    for (const Chunk& chunk : chunks) {
      const std::string where = s.name + ", chunk at " + std::to_string(chunk.start);
      EXPECT_EQ(chunk.resetsDictionary, chunk.start % s.settings.segmentSize == 0) << where;
      if (chunk.resetsDictionary) propertiesSet = false;
      if (chunk.stored) {
        EXPECT_LE(chunk.size, kStoredChunkMax) << where;
        afterStored = true;
        continue;
      }
      EXPECT_LE(chunk.size, kChunkDataMax) << where;
      EXPECT_LE(chunk.coded, kChunkCodedMax) << where;
      EXPECT_LT(chunk.coded, chunk.size + 3 * (chunk.size / kStoredChunkMax + 1)) << where << ": stored is smaller";
      // Only what the decoder needs is reset: the state goes on over stored chunks.
      const ChunkReset needed = chunk.resetsDictionary ? ChunkReset::kDictionary
                                : !propertiesSet       ? ChunkReset::kProperties
                                                       : ChunkReset::kNothing;
      EXPECT_EQ(chunk.reset, needed) << where;
      EXPECT_EQ(chunk.reset >= ChunkReset::kProperties, chunk.properties >= 0) << where;
      if (chunk.properties >= 0) {
        EXPECT_EQ(chunk.properties, s.settings.properties.Byte()) << where;
      }
      codedAfterStored += afterStored && propertiesSet;
      propertiesSet = true;
      afterStored = false;
    }
  }
  EXPECT_GT(codedAfterStored, 0) << "no coded chunk after a stored one";
}

// Chunks fill up to LZMA2's limits, and what coding cannot shrink is stored.
TEST(ChunkWriter, FillsChunksAndStoresWhatDoesNotShrink) {
  Workers workers(1);
  const auto chunksOf = [&](const Bytes& input) {
    Bytes stream;
    AppendLzma2Stream(input, kStreamSettings, workers, stream);
    return Chunks(stream);
  };
  const std::vector<Chunk> zeros = chunksOf(sample_data::Zeros(5 << 20));
  // A chunk ends before the packet that would take it past 2 MiB: a match of at most 273 bytes.
  ASSERT_EQ(zeros.size(), 3u);
  EXPECT_GT(zeros[0].size, kChunkDataMax - kMatchMaxLength);
  EXPECT_GT(zeros[1].size, kChunkDataMax - kMatchMaxLength);
  for (const Chunk& chunk : chunksOf(sample_data::RandomBytes(300000))) EXPECT_TRUE(chunk.stored) << chunk.start;
  const std::vector<Chunk> text = chunksOf(sample_data::EnglishLikeText(1 << 20));
  ASSERT_GE(text.size(), 2u);
  EXPECT_GT(text[0].coded, kChunkCodedMax - 100) << "a chunk ends when its coded bytes near 64 KiB";
}

}  // namespace
