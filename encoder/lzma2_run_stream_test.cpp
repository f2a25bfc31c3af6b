// A run coded as it is read gives the chunks the whole run in memory gives, whatever the batch of segments
// its workers make and however far the reach goes back, and reads each byte once, in order.
#include "encoder/lzma2_run_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "encoder/lzma2_chunks.h"
#include "encoder/testing/sample_data.h"
#include "encoder/workers.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lzma_encoder::RunSettings;

Bytes Concatenated(std::initializer_list<Bytes> pieces) {
  Bytes all;
  for (const Bytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

TEST(EncodeRunStream, TheSameChunksAsTheRunInMemory) {
  const Bytes text = sample_data::EnglishLikeText(90000);
  // Repeats far apart, noise, and a last segment shorter than the others.
  const Bytes data = Concatenated({text, sample_data::BinaryLike(70000), sample_data::RandomBytes(80000, 3), text,
                                   sample_data::Mixed(50000), text});
  struct Case {
    size_t segment, reach;
    unsigned threads;
  };
  for (const Case& c : {Case{size_t{64} << 10, size_t{64} << 10, 1}, Case{size_t{64} << 10, size_t{64} << 10, 3},
                        Case{size_t{32} << 10, size_t{96} << 10, 2}, Case{size_t{128} << 10, size_t{16} << 10, 2},
                        Case{size_t{1} << 20, size_t{1} << 20, 2}}) {
    const RunSettings settings{c.segment, c.reach, 1, {48, 16}, {3, 0, 0}};
    std::vector<size_t> partEnds;
    for (size_t end = c.segment; end < data.size(); end += c.segment) partEnds.push_back(end);
    partEnds.push_back(data.size());
    Workers workers(c.threads);
    std::vector<Bytes> expected = lzma_encoder::EncodeRunParts(data, partEnds, settings, workers);

    uint64_t next = 0;
    std::vector<Bytes> segments;
    const uint8_t dictionary = lzma_encoder::EncodeRunStream(
        data.size(), settings, workers,
        {[&](uint64_t offset, std::span<uint8_t> into) {
           ASSERT_EQ(offset, next) << "read in order, each byte once";
           std::copy_n(data.begin() + static_cast<ptrdiff_t>(offset), into.size(), into.begin());
           next += into.size();
         },
         [&](size_t index, Bytes& chunks) {
           ASSERT_EQ(index, segments.size()) << "handed on in order";
           segments.push_back(std::move(chunks));
         }});
    const std::string what = std::to_string(c.segment) + "/" + std::to_string(c.reach) + "/" + std::to_string(c.threads);
    EXPECT_EQ(next, data.size()) << what;
    ASSERT_EQ(segments.size(), expected.size()) << what;
    // The parts in memory carry the filter and dictionary bytes first and the end marker last.
    EXPECT_EQ(dictionary, expected.front()[1]) << what;
    expected.front().erase(expected.front().begin(), expected.front().begin() + 2);
    expected.back().pop_back();
    for (size_t i = 0; i < segments.size(); ++i) EXPECT_EQ(segments[i], expected[i]) << what << " segment " << i;
  }
}

TEST(EncodeRunStream, AFailedReadEndsTheRun) {
  const RunSettings settings{size_t{64} << 10, size_t{64} << 10, 1, {48, 16}, {3, 0, 0}};
  Workers workers(2);
  size_t segments = 0;
  EXPECT_THROW(lzma_encoder::EncodeRunStream(
                   size_t{1} << 20, settings, workers,
                   {[&](uint64_t offset, std::span<uint8_t> into) {
                      if (offset > 0) throw std::runtime_error("cannot read");
                      std::fill(into.begin(), into.end(), uint8_t{7});
                    },
                    [&](size_t, Bytes&) { ++segments; }}),
               std::runtime_error);
  EXPECT_EQ(segments, 2u) << "the first batch only";
}

TEST(EncodeRunStream, AFailedHandOnEndsTheRun) {
  // Segments are handed on beside the next batch's coding, on another thread: its failure still comes out of
  // the call, and nothing after it is handed on.
  const RunSettings settings{size_t{64} << 10, size_t{64} << 10, 1, {48, 16}, {3, 0, 0}};
  const uint64_t size = uint64_t{1} << 20;
  for (const unsigned threads : {1u, 3u}) {
    Workers workers(threads);
    uint64_t read = 0;
    std::vector<size_t> handedOn;
    EXPECT_THROW(lzma_encoder::EncodeRunStream(size, settings, workers,
                                               {[&](uint64_t, std::span<uint8_t> into) {
                                                  std::fill(into.begin(), into.end(), uint8_t{7});
                                                  read += into.size();
                                                },
                                                [&](size_t index, Bytes&) {
                                                  handedOn.push_back(index);
                                                  if (index == 1) throw std::runtime_error("the disk is full");
                                                }}),
                 std::runtime_error)
        << threads << " threads";
    EXPECT_EQ(handedOn, (std::vector<size_t>{0, 1})) << threads << " threads";
    EXPECT_LT(read, size) << threads << " threads: the run ends there";
  }
}

}  // namespace
