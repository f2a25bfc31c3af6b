// The chunks of the LZMA2 stream, read back one header after the other: within LZMA2's limits, each
// segment's first chunk resetting the dictionary and no other, the properties set in the first LZMA chunk
// after it and nothing else reset, incompressible data stored, the end marker last; and bytes stored
// uncoded among coded ones, the coder's state going on over them as the decoder's does.
#include "encoder/lzma2_chunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/lzma2_decoder.h"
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

TEST(ChunkWriter, StoresBytesUncodedTheCoderGoingOnOverThem) {
  // 500 random bytes A and their copy (a match at 500), S stored uncoded, then the copy of S's last 500
  // bytes: a repeat of the distance before S, which a decoder whose distances had not gone on over S
  // would read wrong, and literals after the repeat, which its state changes. S first, or after A.
  const Bytes a = sample_data::RandomBytes(500, 31);
  const Bytes text = sample_data::EnglishLikeText(300);
  for (const size_t storedSize : {size_t{1}, kStoredChunkMax, kStoredChunkMax + 1, size_t{150000}}) {
    for (const bool storedFirst : {true, false}) {
      const std::string name = std::to_string(storedSize) + (storedFirst ? ", stored first" : ", after A");
      const Bytes stored = sample_data::RandomBytes(storedSize, 32);
      Bytes data;
      const auto add = [&](const Bytes& bytes) { data.insert(data.end(), bytes.begin(), bytes.end()); };
      const auto addCopy = [&](size_t distance, size_t length) {
        for (size_t i = 0; i < length; ++i) data.push_back(data[data.size() - distance]);
      };
      if (storedFirst) add(stored);
      add(a);
      addCopy(500, 500);
      if (!storedFirst) add(stored);
      addCopy(500, 500);
      add(text);

      Bytes stream;
      ChunkWriter writer(data, {3, 0, 2}, stream);
      const auto literals = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) writer.Add({1, 0});
      };
      const auto copy = [&](size_t length) {
        writer.Add({273, 500});
        writer.Add({static_cast<uint32_t>(length - 273), 500});
      };
      if (storedFirst) writer.AddStored(storedSize);
      literals(500);
      copy(500);
      if (!storedFirst) writer.AddStored(storedSize);
      copy(500);
      literals(text.size());
      writer.Finish();
      stream.push_back(kEndOfStream);

      const std::vector<Chunk> chunks = Chunks(stream);
      const size_t storedStart = storedFirst ? 0 : 1000;
      std::vector<Chunk> storedChunks;
      for (const Chunk& chunk : chunks) {
        if (chunk.stored) {
          storedChunks.push_back(chunk);
          continue;
        }
        // The first LZMA chunk after S, or the one that S ends: nothing reset, or the state and the
        // properties after a stored chunk that reset the dictionary.
        if (chunk.start == storedStart + storedSize) {
          EXPECT_EQ(chunk.reset, storedFirst ? ChunkReset::kProperties : ChunkReset::kNothing) << name;
        }
      }
      ASSERT_EQ(storedChunks.size(), (storedSize + kStoredChunkMax - 1) / kStoredChunkMax) << name;
      EXPECT_EQ(storedChunks.front().start, storedStart) << name;
      EXPECT_EQ(storedChunks.front().resetsDictionary, storedFirst) << name;
      EXPECT_EQ(storedChunks.back().start + storedChunks.back().size, storedStart + storedSize) << name;

      Bytes payload = {kLzma2FilterNone, 16};
      payload.insert(payload.end(), stream.begin(), stream.end());
      Bytes decoded(data.size());
      ASSERT_EQ(DecodeLzma2Quietly(payload.data(), static_cast<int32_t>(payload.size()), decoded.data(),
                                   static_cast<int32_t>(decoded.size())),
                CT_OK)
          << name;
      EXPECT_EQ(decoded, data) << name;
    }
  }
}

}  // namespace
