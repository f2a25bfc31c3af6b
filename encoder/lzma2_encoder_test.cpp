// The LZMA2 encoder held to liblzma's raw decoder: with the filter chain the filter byte names and the
// dictionary the dictionary byte names, everything it writes decodes to exactly its input; the
// dictionary byte is the smallest that does; the bytes are the same for any number of workers; real
// programs compress about as well as liblzma compresses them.
#include "encoder/lzma2_encoder.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/testing/liblzma_oracle.h"
#include "encoder/lzma2_chunks.h"
#include "encoder/lzma2_filter_choice.h"
#include "encoder/lzma2_run_encoder.h"
#include "encoder/lzma2_segments.h"
#include "encoder/testing/sample_data.h"
#include "encoder/workers.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lzma_encoder::kChunkDataMax;
using lzma_encoder::kStreamSettings;

// liblzma's reading of stored data, with a dictionary of exactly the size the byte names (or the one
// given): the output when it reads the whole data to its end marker and gives exactly `size` bytes.
std::optional<Bytes> Decoded(const Bytes& stored, size_t size, std::optional<uint8_t> dictionaryByte = {}) {
  if (stored.size() < 2 || stored[0] > kLzma2FilterX86) return std::nullopt;
  const uint8_t byte = dictionaryByte.value_or(stored[1]);
  lzma_filter lzma2{LZMA_FILTER_LZMA2, nullptr};
  if (lzma_properties_decode(&lzma2, nullptr, &byte, 1) != LZMA_OK) return std::nullopt;
  const lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, lzma2, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes out(size + 1);
  size_t in = 2, written = 0;
  const lzma_ret result = lzma_raw_buffer_decode(stored[0] == kLzma2FilterX86 ? filters : filters + 1, nullptr,
                                                 stored.data(), &in, stored.size(), out.data(), &written, out.size());
  free(lzma2.options);
  if (result != LZMA_OK || in != stored.size() || written != size) return std::nullopt;
  out.resize(size);
  return out;
}

// The stored data of input with other stream settings, as EncodeLzma2Data puts it together.
Bytes StoredWith(const Bytes& input, const lzma_encoder::StreamSettings& settings, Workers& workers) {
  Bytes stored = {kLzma2FilterNone, 0};
  stored[1] = lzma_encoder::AppendLzma2Stream(input, settings, workers, stored);
  return stored;
}

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kWine64 = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/";
const std::string kWine32 = "/usr/lib/x86_64-linux-gnu/wine/i386-windows/";

TEST(EncodeLzma2Data, EveryKindOfDataDecodes) {
  for (const auto& [name, input] : sample_data::StageEdgeSamples()) {
    const Bytes stored = EncodeLzma2Data(input);
    EXPECT_EQ(stored[0], kLzma2FilterNone) << name;
    ASSERT_EQ(Decoded(stored, input.size()), input) << name;
  }
}

// Around the largest chunk (runs and text, whose chunks fill up at 2 MiB of data or 64 KiB coded), and
// around a segment (zeros, quick to code).
TEST(EncodeLzma2Data, DecodesAtChunkAndSegmentEdges) {
  struct Edge {
    std::string name;
    Bytes input;
  };
  std::vector<Edge> edges;
  for (size_t size : {kChunkDataMax - 1, kChunkDataMax, kChunkDataMax + 1}) {
    edges.push_back({"runs of " + std::to_string(size), sample_data::RunsOf(size)});
    edges.push_back({"zeros of " + std::to_string(size), sample_data::Zeros(size)});
  }
  for (size_t size : {kStreamSettings.segmentSize - 1, kStreamSettings.segmentSize, kStreamSettings.segmentSize + 1}) {
    Bytes zeros = sample_data::Zeros(size);
    zeros[size / 3] = 1;
    zeros[size - 1] = 2;
    edges.push_back({"zeros of " + std::to_string(size), zeros});
  }
  for (const Edge& edge : edges) ASSERT_EQ(Decoded(EncodeLzma2Data(edge.input), edge.input.size()), edge.input) << edge.name;
}

// Segments small enough to meet every kind of data at their edges, and their ends one byte either side.
TEST(AppendLzma2Stream, DecodesInSegmentsOfAnySize) {
  Workers workers(2);
  const Bytes input = sample_data::Mixed(200000);
  for (size_t segmentSize : {4095u, 4096u, 4097u, 65535u, 65536u, 65537u, 99999u}) {
    lzma_encoder::StreamSettings settings = kStreamSettings;
    settings.segmentSize = segmentSize;
    for (size_t size : {segmentSize - 1, segmentSize, segmentSize + 1, 2 * segmentSize + 1, input.size()}) {
      const Bytes piece(input.begin(), input.begin() + std::min(size, input.size()));
      ASSERT_EQ(Decoded(StoredWith(piece, settings, workers), piece.size()), piece)
          << piece.size() << " bytes in segments of " << segmentSize;
    }
  }
}

// A run's parts put together are one raw stream, which liblzma reads with the dictionary the first part
// names: the files one after the other. Segments of 64 KiB, so that many start on a dictionary going on.
TEST(EncodeRun, LiblzmaReadsThePartsPutTogether) {
  const Bytes text = sample_data::EnglishLikeText(200000);
  const std::vector<Bytes> files = {sample_data::BinaryLike(150000), {}, text, sample_data::RandomBytes(70000),
                                    Bytes(text.begin() + 100, text.begin() + 90000), sample_data::Mixed(120000)};
  std::vector<std::span<const uint8_t>> spans(files.begin(), files.end());
  Workers workers(2);
  const lzma_encoder::RunSettings small{size_t{64} << 10, size_t{64} << 10, 2, {48, 16}, {3, 0, 0}};
  for (const lzma_encoder::RunSettings& settings : {small, lzma_encoder::kRunSettings}) {
    Bytes stream, expected;
    for (const Bytes& part : lzma_encoder::EncodeRun(spans, settings, workers)) stream.insert(stream.end(), part.begin(), part.end());
    for (const Bytes& file : files) expected.insert(expected.end(), file.begin(), file.end());
    EXPECT_EQ(Decoded(stream, expected.size()), expected) << settings.segmentSize;
  }
}

// Noise goes into a run's stream as stored chunks among the LZMA ones, which go on with the state and
// distances from before them: noise first, copies of it in and across segments (one with a byte
// changed every 5,000), text between.
TEST(EncodeRun, LiblzmaReadsNoiseStoredAndItsCopies) {
  const Bytes noise = sample_data::RandomBytes(300000, 23);
  Bytes edited(noise.begin() + 20000, noise.begin() + 220000);
  for (size_t at = 2500; at < edited.size(); at += 5000) edited[at] ^= 0x3C;
  const std::vector<Bytes> files = {noise, sample_data::EnglishLikeText(40000), edited, noise};
  std::vector<std::span<const uint8_t>> spans(files.begin(), files.end());
  Workers workers(2);
  const lzma_encoder::RunSettings small{size_t{64} << 10, size_t{64} << 10, 1, {48, 16}, {3, 0, 0}};
  for (const lzma_encoder::RunSettings& settings : {small, lzma_encoder::kRunSettings}) {
    Bytes stream, expected;
    for (const Bytes& part : lzma_encoder::EncodeRun(spans, settings, workers))
      stream.insert(stream.end(), part.begin(), part.end());
    for (const Bytes& file : files) expected.insert(expected.end(), file.begin(), file.end());
    EXPECT_EQ(Decoded(stream, expected.size()), expected) << settings.segmentSize;
    if (settings.reach == lzma_encoder::kRunSettings.reach) {
      EXPECT_LT(stream.size(), noise.size() + 60000) << "the copies cost little";
    }
  }
}

TEST(EncodeLzma2Data, StoresIncompressibleDataAsItIs) {
  for (size_t size : {1u, 1000u, 65536u, 65537u, 300000u}) {
    const Bytes input = sample_data::RandomBytes(size);
    const Bytes stored = EncodeLzma2Data(input);
    ASSERT_EQ(Decoded(stored, size), input) << size;
    // Two header bytes, the end marker, and three bytes of chunk header for at most every 60000 bytes.
    EXPECT_LE(stored.size(), size + 3 + 3 * (size / 60000 + 1)) << size;
  }
  // Coded data after stored data starts from a reset state.
  Bytes mixed = sample_data::EnglishLikeText(150001);
  for (const Bytes& piece : {sample_data::RandomBytes(200003), sample_data::EnglishLikeText(50000, 9)})
    mixed.insert(mixed.end(), piece.begin(), piece.end());
  EXPECT_EQ(Decoded(EncodeLzma2Data(mixed), mixed.size()), mixed);
}

// The farthest distance decides the byte, which is the smallest that reaches it: liblzma refuses the
// stream with one less. The distance is that of random bytes repeated after zeros (so that the chunk is
// coded, not stored).
TEST(EncodeLzma2Data, WritesTheSmallestDictionaryByte) {
  struct Case {
    size_t distance;
    uint8_t byte;
  };
  for (const Case& c : {Case{100, 0}, Case{4096, 0}, Case{4097, 1}, Case{6145, 2}, Case{10000, 3}, Case{40000, 7},
                        Case{300000, 13}}) {
    const Bytes random = sample_data::RandomBytes(std::min<size_t>(c.distance / 2, 200), 7);
    Bytes input = random;
    input.resize(c.distance, 0);
    input.insert(input.end(), random.begin(), random.end());
    const Bytes stored = EncodeLzma2Data(input);
    EXPECT_EQ(stored[1], c.byte) << c.distance;
    EXPECT_EQ(Decoded(stored, input.size()), input) << c.distance;
    if (c.byte > 0) {
      EXPECT_EQ(Decoded(stored, input.size(), static_cast<uint8_t>(c.byte - 1)), std::nullopt) << c.distance;
    }
  }
  EXPECT_EQ(EncodeLzma2Data({}), (Bytes{kLzma2FilterNone, 0, lzma_encoder::kEndOfStream}));
}

TEST(EncodeLzma2Data, TheWorkersChangeNothing) {
  lzma_encoder::StreamSettings small = kStreamSettings;
  small.segmentSize = 70000;
  const Bytes mixed = sample_data::Mixed(400000);
  const Bytes runs = sample_data::RunsOf(kStreamSettings.segmentSize + 12345);
  Workers alone(1);
  const Bytes expected = StoredWith(mixed, small, alone);
  const Bytes expectedRuns = EncodeLzma2Data(runs, alone);
  for (unsigned threads : {2u, 3u}) {
    Workers workers(threads);
    EXPECT_EQ(StoredWith(mixed, small, workers), expected) << threads << " threads";
    EXPECT_EQ(EncodeLzma2Data(runs, workers), expectedRuns) << threads << " threads";
  }
  EXPECT_EQ(Decoded(expectedRuns, runs.size()), runs);
}

TEST(Lzma2FilterFor, TakesTheX86FilterFor32BitPrograms) {
  // A DOS header pointing at a PE header at 0x80, whose machine field follows the signature.
  const auto pe = [](uint16_t machine, uint32_t at = 0x80, size_t size = 0x200) {
    Bytes file(size, 0);
    file[0] = 'M';
    file[1] = 'Z';
    for (int i = 0; i < 4; ++i) file[0x3C + i] = static_cast<uint8_t>(at >> (8 * i));
    if (at + 6 <= size) {
      file[at] = 'P';
      file[at + 1] = 'E';
      file[at + 4] = static_cast<uint8_t>(machine);
      file[at + 5] = static_cast<uint8_t>(machine >> 8);
    }
    return file;
  };
  Bytes notPe = pe(0x014C);
  notPe[0x81] = 'X';
  struct Case {
    std::string name;
    Bytes file;
    uint8_t filter;
  };
  const Case cases[] = {
      {"i386", pe(0x014C), kLzma2FilterX86},
      {"i386, the header at the very end", pe(0x014C, 0x1FA), kLzma2FilterX86},
      {"x64", pe(0x8664), kLzma2FilterNone},
      {"ARM64", pe(0xAA64), kLzma2FilterNone},
      {"the header one byte past the end", pe(0x014C, 0x1FB), kLzma2FilterNone},
      {"the header far beyond the end", pe(0x014C, 0xFFFFFFF0u), kLzma2FilterNone},
      {"no PE signature", notPe, kLzma2FilterNone},
      {"a DOS header cut short", Bytes{'M', 'Z', 0, 0}, kLzma2FilterNone},
      {"empty", {}, kLzma2FilterNone},
      {"text", sample_data::EnglishLikeText(1000), kLzma2FilterNone},
  };
  for (const Case& c : cases) EXPECT_EQ(Lzma2FilterFor(c.file), c.filter) << c.name;
}

// Real programs, 32-bit ones through the x86 filter; liblzma's own x86 filter agrees on the bytes it
// works on.
TEST(EncodeLzma2Data, RealProgramsDecode) {
  struct Program {
    std::string path;
    uint8_t filter;
  };
  int found = 0;
  for (const Program& program : {Program{kWine64 + "cfgmgr32.dll", kLzma2FilterNone},
                                 Program{kWine64 + "comcat.dll", kLzma2FilterNone},
                                 Program{kWine32 + "zlib1.dll", kLzma2FilterX86}}) {
    const Bytes input = FileBytes(program.path);
    if (input.empty()) continue;
    ++found;
    const Bytes stored = EncodeLzma2Data(input);
    EXPECT_EQ(stored[0], program.filter) << program.path;
    ASSERT_EQ(Decoded(stored, input.size()), input) << program.path;
  }
  if (found == 0) GTEST_SKIP() << "no Wine DLLs here (package libwine)";
}

// The ratio the parse reaches on real code, not its time: within 3% of liblzma's preset 6 on one stream.
TEST(EncodeLzma2Data, CompressesCodeAboutAsWellAsLiblzma) {
  const Bytes dll = FileBytes(kWine64 + "kernelbase.dll");
  if (dll.size() < (size_t{3} << 19)) GTEST_SKIP() << "no kernelbase.dll here (package libwine)";
  const Bytes input(dll.begin() + (1 << 19), dll.begin() + (3 << 19));
  const Bytes stored = EncodeLzma2Data(input);
  ASSERT_EQ(Decoded(stored, input.size()), input);
  const size_t reference = liblzma_oracle::EncodeRaw(input, {}).size() + kLzma2HeaderBytes;
  EXPECT_LE(stored.size(), reference * 103 / 100) << "liblzma: " << reference;
}

}  // namespace
