// The LZMA2 encoder through the launcher's own decoder, in every build (liblzma, the native tests'
// reference, is not in the Windows builds): every kind of data comes back as it was, through the x86
// filter too; and the stored bytes are the same in every build, so that kelpack writes the same archive
// on Linux and on Windows.
#include "encoder/lzma2_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/lzma2_decoder.h"
#include "encoder/lzma2_segments.h"
#include "encoder/testing/sample_data.h"
#include "encoder/workers.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RoundTrip(const Bytes& stored, size_t size) {
  Bytes out(size + 1, 0xEE);
  const int32_t decoded = DecodeLzma2Data(stored.data(), static_cast<int32_t>(stored.size()), out.data(),
                                          static_cast<int32_t>(size));
  if (decoded != static_cast<int32_t>(size)) return {0xDE, 0xAD};
  out.resize(size);
  return out;
}

// A 32-bit program as far as the filter rule looks (a PE header whose machine is i386), then code-like
// bytes: calls and jumps to a few hundred targets among short instructions.
Bytes I386Program(size_t size) {
  Bytes file(0x200, 0);
  file[0] = 'M';
  file[1] = 'Z';
  file[0x3C] = 0x80;
  file[0x80] = 'P';
  file[0x81] = 'E';
  file[0x84] = 0x4C;
  file[0x85] = 0x01;
  uint32_t random = 12345;
  while (file.size() < size) {
    random = random * 1103515245 + 12345;
    const uint32_t target = (random >> 8) % 300 * 64;
    if (random % 5 < 2) {
      const uint32_t relative = target - static_cast<uint32_t>(file.size() + 5);
      file.push_back(random % 5 == 0 ? 0xE8 : 0xE9);
      for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(relative >> (8 * i)));
    } else {
      file.insert(file.end(), {0x8B, static_cast<uint8_t>(random >> 16), 0x45});
    }
  }
  file.resize(size);
  return file;
}

TEST(Lzma2RoundTrip, EveryKindOfDataComesBack) {
  std::vector<sample_data::Sample> samples = sample_data::StageEdgeSamples();
  Bytes mixed = sample_data::EnglishLikeText(100001);
  for (const Bytes& piece : {sample_data::RandomBytes(150003), sample_data::BinaryLike(50000)})
    mixed.insert(mixed.end(), piece.begin(), piece.end());
  samples.push_back({"text, random bytes, binary", mixed});
  for (size_t size : {0x86u, 0x87u, 5000u, 300000u})
    samples.push_back({"a 32-bit program of " + std::to_string(size), I386Program(size)});
  for (const auto& [name, input] : samples) {
    const Bytes stored = EncodeLzma2Data(input);
    ASSERT_EQ(RoundTrip(stored, input.size()), input) << name;
  }
  EXPECT_EQ(EncodeLzma2Data(I386Program(0x86))[0], kLzma2FilterX86);
}

TEST(Lzma2RoundTrip, SegmentsComeBack) {
  lzma_encoder::StreamSettings settings = lzma_encoder::kStreamSettings;
  settings.segmentSize = 30001;
  const Bytes input = sample_data::Mixed(100000);
  Workers workers(2);
  Bytes stored = {kLzma2FilterNone, 0};
  stored[1] = lzma_encoder::AppendLzma2Stream(input, settings, workers, stored);
  EXPECT_EQ(RoundTrip(stored, input.size()), input);
}

// FNV-1a: any change to the bytes changes it.
uint64_t Digest(const Bytes& bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
  return hash;
}

// The bytes the encoder writes, pinned: a change to them is a change to kelpack's archives, made on
// purpose, and the same in every build. Each is checked against the Linux build's.
TEST(Lzma2RoundTrip, TheBytesAreTheSameInEveryBuild) {
  struct Pinned {
    std::string name;
    Bytes input;
    size_t size;
    uint64_t digest;
  };
  const Pinned pinned[] = {
      {"text", sample_data::EnglishLikeText(200000), 30668, 0xCF05B9519D72954Full},
      {"mixed", sample_data::Mixed(300000), 63626, 0xC121A23E33D8F123ull},
      {"a 32-bit program", I386Program(200000), 83431, 0xC75EE931518C2FFAull},
  };
  for (const Pinned& p : pinned) {
    const Bytes stored = EncodeLzma2Data(p.input);
    EXPECT_EQ(stored.size(), p.size) << p.name;
    EXPECT_EQ(Digest(stored), p.digest) << p.name;
  }
}

}  // namespace
