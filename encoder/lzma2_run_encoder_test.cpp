// Runs written by the encoder and read by the launcher's run decoder, in every build: each entry's part
// decodes to exactly its file, through segments that start with the data before them in reach, and the
// bytes are the same for any number of workers; random data is stored, and copies of it found.
#include "encoder/lzma2_run_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/lzma2_run.h"
#include "archive/testing/archive_builder.h"
#include "encoder/testing/sample_data.h"
#include "encoder/workers.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lzma_encoder::EncodeRun;
using lzma_encoder::RunSettings;

// Segments of 64 KiB, each reaching 64 KiB back: many of them on little data.
constexpr RunSettings kSmallSegments{size_t{64} << 10, size_t{64} << 10, 2, {48, 16}, {3, 0, 0}};

std::vector<Bytes> Encode(const std::vector<Bytes>& files, const RunSettings& settings, unsigned threads) {
  std::vector<std::span<const uint8_t>> spans(files.begin(), files.end());
  Workers workers(threads);
  return EncodeRun(spans, settings, workers);
}

class Collector : public ChunkSink {
 public:
  bool Take(const uint8_t* bytes, size_t size) override {
    this->bytes.insert(this->bytes.end(), bytes, bytes + size);
    return true;
  }
  Bytes bytes;
};

// Each part decoded as the entry of a run that holds it, as the launcher reads them.
std::vector<Bytes> Decode(const std::vector<Bytes>& parts, const std::vector<Bytes>& files) {
  std::vector<testing_archive::TestEntry> entries;
  uint64_t runSize = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    testing_archive::TestEntry entry;
    entry.name = "f" + std::to_string(i);
    entry.stored = parts[i];
    entry.mode = i == 0 ? kModeRun : kModeRun | kModeRunContinues;
    entry.decodedSize = static_cast<int32_t>(files[i].size());
    runSize += files[i].size();
    entries.push_back(entry);
  }
  const Bytes archiveBytes = testing_archive::ArchiveBytes(entries);
  const PayloadArchive archive{archiveBytes.data(), static_cast<int32_t>(archiveBytes.size())};
  std::vector<Bytes> decoded;
  RunDecoder run;
  EntryWalk walk(archive);
  ArchiveEntry entry;
  while (walk.Next(&entry) == EntryState::kPresent) {
    Collector collector;
    if (run.Decode(entry, !walk.NextContinuesRun(), runSize, &collector) != CT_OK) collector.bytes = {0xDE, 0xAD};
    decoded.push_back(collector.bytes);
  }
  return decoded;
}

// Empty files first, between and last; files that span several segments and files that lie within one.
std::vector<Bytes> SampleFiles() {
  const Bytes text = sample_data::EnglishLikeText(150000);
  return {{}, sample_data::EnglishLikeText(3000), sample_data::BinaryLike(200000), {}, text, sample_data::Mixed(70000),
          sample_data::RandomBytes(90000), Bytes(text.begin() + 500, text.begin() + 60000), {}};
}

TEST(EncodeRun, EveryFileComesBackFromItsOwnEntry) {
  const std::vector<Bytes> files = SampleFiles();
  for (const RunSettings& settings : {kSmallSegments, lzma_encoder::kRunSettings}) {
    const std::vector<Bytes> parts = Encode(files, settings, 2);
    ASSERT_EQ(parts.size(), files.size());
    EXPECT_EQ(parts.front()[0], kLzma2FilterNone);
    EXPECT_EQ(parts.back().back(), 0) << "the end marker";
    EXPECT_EQ(Decode(parts, files), files) << settings.segmentSize;
  }
  const std::vector<Bytes> single = {sample_data::EnglishLikeText(10000)};
  EXPECT_EQ(Decode(Encode(single, kSmallSegments, 1), single), single);
  const std::vector<Bytes> empties = {{}, {}};
  EXPECT_EQ(Encode(empties, kSmallSegments, 1), (std::vector<Bytes>{{0, 0}, {0}})) << "a stream of no chunk";
}

TEST(EncodeRun, TheBytesAreTheSameForAnyNumberOfWorkers) {
  const std::vector<Bytes> files = SampleFiles();
  const std::vector<Bytes> one = Encode(files, kSmallSegments, 1);
  for (const unsigned threads : {2u, 3u, 8u}) EXPECT_EQ(Encode(files, kSmallSegments, threads), one) << threads;
}

TEST(EncodeRun, ASegmentReachesBackIntoTheDataBeforeIt) {
  // The same 40 KB twice, the second copy in the next segment: it is found there, as one long match.
  const Bytes block = sample_data::RandomBytes(40000, 17);
  const std::vector<Bytes> files = {sample_data::RandomBytes(40000, 18), block, block};
  const std::vector<Bytes> parts = Encode(files, kSmallSegments, 2);
  EXPECT_GT(parts[1].size(), 40000u) << "random bytes do not shrink";
  EXPECT_LT(parts[2].size(), 400u) << "the copy costs matches";
  EXPECT_EQ(Decode(parts, files), files);
}

TEST(EncodeRun, NoiseIsStoredAndItsCopiesFound) {
  // Blocks of random bytes are not searched through, but a copy of one, in reach, is still coded as
  // matches, within its segment and from the one before; text after the noise is searched again.
  const Bytes noise = sample_data::RandomBytes(300000, 19);
  const Bytes text = sample_data::EnglishLikeText(100000);
  const std::vector<Bytes> files = {noise, text, noise, text};
  const RunSettings reachingBack{size_t{256} << 10, size_t{512} << 10, 2, {48, 16}, {3, 0, 0}};
  for (const RunSettings& settings : {reachingBack, lzma_encoder::kRunSettings}) {
    const std::vector<Bytes> parts = Encode(files, settings, 2);
    EXPECT_GT(parts[0].size(), noise.size()) << "random bytes do not shrink";
    EXPECT_LT(parts[2].size(), noise.size() / 10) << settings.segmentSize;
    EXPECT_LT(parts[3].size(), 2000u) << settings.segmentSize;
    EXPECT_EQ(Decode(parts, files), files);
  }
}

// Noise and copies of it: random bytes where the stream starts; a copy of part of them with a byte
// changed every 7,000 (in the same segment or the next, by the segment size); more random bytes and a
// whole copy of them; a copy of random bytes after text, in a block that is not noise; noise that is not
// random (every 177th byte zero) and a copy of it.
std::vector<Bytes> NoiseFiles() {
  const Bytes first = sample_data::RandomBytes(200000, 21), second = sample_data::RandomBytes(150000, 22);
  Bytes edited(first.begin() + 1000, first.begin() + 101000);
  for (size_t at = 3500; at < edited.size(); at += 7000) edited[at] ^= 0xA5;
  Bytes afterText = sample_data::EnglishLikeText(5000);
  afterText.insert(afterText.end(), first.begin() + 50000, first.begin() + 60000);
  Bytes skewed = sample_data::RandomBytes(140000, 23);
  for (size_t i = 0; i < skewed.size(); i += 177) skewed[i] = 0;
  return {first, sample_data::EnglishLikeText(30000), edited, second, second, afterText, {}, skewed, skewed};
}

TEST(EncodeRun, RandomDataIsStoredAndCopiesOfNoiseFound) {
  const std::vector<Bytes> files = NoiseFiles();
  const RunSettings reachingBack{size_t{256} << 10, size_t{512} << 10, 2, {48, 16}, {3, 0, 0}};
  for (const RunSettings& settings : {kSmallSegments, reachingBack, lzma_encoder::kRunSettings}) {
    const std::vector<Bytes> parts = Encode(files, settings, 1);
    ASSERT_EQ(Decode(parts, files), files) << settings.segmentSize;
    EXPECT_EQ(Encode(files, settings, 3), parts) << "three workers";
    // Stored as it is: three bytes of header a chunk (and the stream's two first).
    EXPECT_LT(parts[0].size(), files[0].size() + 30) << settings.segmentSize;
    // Segments of 64 KiB reach back 128 KiB at most: not to the originals.
    if (settings.reach < (size_t{512} << 10)) continue;
    EXPECT_LT(parts[2].size(), files[2].size() / 20) << settings.segmentSize;
    EXPECT_LT(parts[4].size(), files[4].size() / 50) << settings.segmentSize;
    EXPECT_LT(parts[5].size(), 3000u) << settings.segmentSize;
    EXPECT_LT(parts[8].size(), files[8].size() / 50) << settings.segmentSize;
  }
}

}  // namespace
