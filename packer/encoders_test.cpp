// Round trips of every stage encoder through its decoder, and the encoders' choices checked against
// exhaustive ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/block_decoder.h"
#include "archive/block_format.h"
#include "archive/compress_error.h"
#include "archive/prefix_decoder.h"
#include "packer/block_encoder.h"
#include "packer/byte_stats.h"
#include "packer/lz_encoder.h"
#include "packer/prefix_encoder.h"
#include "packer/run_encoder.h"
#include "packer/testing/sample_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Inputs of the lengths where stages change behaviour, of every kind of data.
std::vector<sample_data::Sample> Inputs() {
  std::vector<sample_data::Sample> inputs;
  for (size_t length : {0, 1, 2, 3, 255, 256, 257, 4099, 70000})
    for (sample_data::Sample& sample : sample_data::AllKinds(length))
      inputs.push_back({sample.name + "/" + std::to_string(length), std::move(sample.bytes)});
  return inputs;
}

const std::vector<sample_data::Sample>& CachedInputs() {
  static const std::vector<sample_data::Sample> inputs = Inputs();
  return inputs;
}

Bytes DecodedRuns(const Bytes& encoded, uint8_t escape, size_t capacity) {
  Bytes out(capacity + 1);
  int32_t length = 0;
  EXPECT_EQ(DecodeRuns(escape, encoded.data(), static_cast<int32_t>(encoded.size()), out.data(),
                       static_cast<int32_t>(capacity), &length),
            0);
  out.resize(static_cast<size_t>(length));
  return out;
}

Bytes DecodedLz(const Bytes& encoded, uint8_t escape, size_t capacity) {
  Bytes out(capacity + 1);
  int32_t length = 0;
  EXPECT_EQ(DecodeLz(escape, encoded.data(), static_cast<int32_t>(encoded.size()), out.data(), &length,
                     static_cast<int32_t>(capacity)),
            0);
  out.resize(static_cast<size_t>(length));
  return out;
}

Bytes DecodedPrefix(const Bytes& encoded, size_t capacity) {
  Bytes out(capacity + 1);
  int32_t length = 0;
  EXPECT_EQ(DecodePrefix(encoded.data(), static_cast<int32_t>(encoded.size()), out.data(),
                         static_cast<int32_t>(capacity), &length),
            0);
  out.resize(static_cast<size_t>(length));
  return out;
}

TEST(EncodeRuns, RoundTripsEveryKindOfData) {
  for (const auto& [name, input] : CachedInputs()) {
    const uint8_t escape = LeastFrequentByte(input);
    EXPECT_EQ(DecodedRuns(EncodeRuns(input, escape), escape, input.size()), input) << name;
  }
}

TEST(EncodeRuns, RunsOfEveryEscapeValue) {
  // Runs of the escape itself and of its neighbours, of lengths around the token limits and the escape.
  for (int e = 0; e < 256; ++e) {
    const uint8_t escape = static_cast<uint8_t>(e);
    Bytes input;
    for (size_t length : {1u, 2u, 3u, 4u, 254u, 255u, 256u, 257u, 511u, 1000u, static_cast<unsigned>(e),
                          static_cast<unsigned>(e) + 1u}) {
      input.insert(input.end(), length, escape);
      input.insert(input.end(), length, static_cast<uint8_t>(e + 1));
      input.insert(input.end(), length, 0);
    }
    const Bytes encoded = EncodeRuns(input, escape);
    ASSERT_EQ(DecodedRuns(encoded, escape, input.size()), input) << "escape " << e;
  }
}

TEST(EncodeRuns, UsesTheFewestBytes) {
  struct Case {
    Bytes input;
    uint8_t escape;
    Bytes expected;
  } const cases[] = {
      {{'a', 'a', 'a', 'a'}, 0x90, {'a', 0x90, 3}},
      {{'a', 'a', 'a'}, 0x90, {'a', 'a', 'a'}},             // a token saves nothing on two copies
      {{0, 0, 0, 'b'}, 0x90, {0x90, 3, 'b'}},               // zeros at the start need no literal
      {{0x90, 0x90, 0x90}, 0x90, {0x90, 0x90, 0x90, 2}},    // an escape literal costs two bytes
      {{'a', 'a', 'a', 'a'}, 3, {'a', 3, 2, 'a'}},          // R 3 would be read as a literal R
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeRuns(c.input, c.escape), c.expected);
  EXPECT_EQ(EncodeRuns(Bytes(1000, 'z'), 0xFF).size(), 1u + 2 * 4)
      << "999 copies: three tokens of 254 (255 is the escape), and 237 in a fourth";
}

TEST(EncodeLz, RoundTripsEveryKindOfData) {
  for (const auto& [name, input] : CachedInputs()) {
    for (uint8_t escape : {LeastFrequentByte(input), uint8_t{0}, uint8_t{' '}, uint8_t{0xFF}}) {
      const Bytes encoded = EncodeLz(input, escape);
      ASSERT_EQ(DecodedLz(encoded, escape, input.size() + kBlockSlack), input) << name << " escape " << int(escape);
    }
  }
}

// The fewest bytes, by brute force over every parse: the check for the encoder's dynamic program.
size_t OptimalLzSize(const Bytes& input, uint8_t escape) {
  const size_t n = input.size();
  std::vector<size_t> best(n + 1, 0);
  for (size_t i = n; i-- > 0;) {
    best[i] = best[i + 1] + (input[i] == escape ? 2 : 1);
    for (size_t d = 1; d <= std::min<size_t>(i, 255); ++d) {
      if (d == escape) continue;
      for (size_t c = 1; c <= 255 && i + c <= n && input[i + c - 1] == input[i + c - 1 - d]; ++c)
        best[i] = std::min(best[i], best[i + c] + 3);
    }
  }
  return best[0];
}

TEST(EncodeLz, FindsTheOptimalParse) {
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    Bytes input(random() % 400);
    const unsigned alphabet = 1 + random() % 4;
    for (uint8_t& b : input) b = static_cast<uint8_t>('a' + random() % alphabet);
    const uint8_t escape = round % 3 == 0 ? uint8_t{'a'} : static_cast<uint8_t>(2 + round % 5);
    const Bytes encoded = EncodeLz(input, escape);
    ASSERT_EQ(encoded.size(), OptimalLzSize(input, escape)) << "round " << round;
    ASSERT_EQ(DecodedLz(encoded, escape, input.size()), input) << "round " << round;
  }
}

TEST(EncodePrefix, RoundTripsWithEveryWidthCombination) {
  const Bytes inputs[] = {
      {},
      {'x'},
      sample_data::EnglishLikeText(300),
      sample_data::RandomBytes(600),
      sample_data::BinaryLike(700),
      Bytes(8, 'q'),  // eight one-bit codes: the last closing 1 ends a byte
  };
  for (int w0 = 0; w0 <= 8; ++w0)
    for (int w1 = 0; w1 <= 8; ++w1)
      for (int w2 = 0; w2 <= 8; ++w2)
        for (const Bytes& input : inputs) {
          const Bytes encoded = EncodePrefixWith(input, w0, w1, w2);
          ASSERT_EQ(DecodedPrefix(encoded, input.size()), input)
              << "widths " << w0 << w1 << w2 << ", " << input.size() << " bytes";
        }
}

TEST(EncodePrefix, ChoosesTheSmallestWidths) {
  for (const auto& [name, input] : CachedInputs()) {
    if (input.size() > 300) continue;
    size_t smallest = SIZE_MAX;
    for (int w0 = 0; w0 <= 8; ++w0)
      for (int w1 = 0; w1 <= 8; ++w1)
        for (int w2 = 0; w2 <= 8; ++w2) smallest = std::min(smallest, EncodePrefixWith(input, w0, w1, w2).size());
    const Bytes encoded = EncodePrefix(input);
    EXPECT_EQ(encoded.size(), smallest) << name;
    EXPECT_EQ(DecodedPrefix(encoded, input.size()), input) << name;
  }
}

TEST(EncodePrefix, TheTableListsTheMostFrequentFirst) {
  const Bytes input{'b', 'c', 'c', 'a', 'c', 'b'};
  const Bytes encoded = EncodePrefix(input);
  ASSERT_GE(encoded.size(), 6u);
  EXPECT_EQ(encoded[2], 3);
  EXPECT_EQ(Bytes(encoded.begin() + 3, encoded.begin() + 6), (Bytes{'c', 'b', 'a'}));
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(EncodePrefix(all)[2], 0) << "256 symbols are counted as 0";
}

Bytes DecodedBlock(const Bytes& block, size_t size) {
  Bytes out(std::max<size_t>(size, 1), 0xEE);
  const int32_t written = DecodeBlock(block.data(), static_cast<int32_t>(block.size()), out.data(),
                                      static_cast<int32_t>(size));
  if (written != static_cast<int32_t>(size)) return {0xDE, 0xAD};
  out.resize(size);
  return out;
}

TEST(EncodeBlock, EveryStageCombinationRoundTrips) {
  for (const auto& [name, input] : CachedInputs()) {
    for (int flag = 0; flag <= 0x70; flag += 0x10) {
      const std::optional<Bytes> block = EncodeBlockWith(input, static_cast<uint8_t>(flag));
      if (!block) continue;
      ASSERT_EQ((*block)[0], flag);
      ASSERT_EQ(DecodedBlock(*block, input.size()), input) << name << " flag " << flag;
    }
  }
}

TEST(EncodeBlock, KeepsTheSmallestBlockThatDecodes) {
  for (const auto& [name, input] : CachedInputs()) {
    const Bytes block = EncodeBlock(input);
    ASSERT_EQ(DecodedBlock(block, input.size()), input) << name;
    size_t smallest = input.size() + 1;
    for (int flag = 0x10; flag <= 0x70; flag += 0x10)
      if (const std::optional<Bytes> candidate = EncodeBlockWith(input, static_cast<uint8_t>(flag)))
        smallest = std::min(smallest, candidate->size());
    EXPECT_EQ(block.size(), smallest) << name;
  }
}

TEST(EncodeBlock, RespectsTheDecodersLimits) {
  // Every byte value once: the LZ stage must escape one of them, so its data outgrows the input, and a
  // prefix stage over it would write more than decodedSize bytes.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_FALSE(EncodeBlockWith(all, CT_STAGE_LZ | CT_STAGE_PREFIX));
  EXPECT_TRUE(EncodeBlockWith(all, CT_STAGE_LZ));
  EXPECT_EQ(EncodeBlock(all)[0], 0x00) << "nothing beats the plain block on such data";

  const Bytes text = sample_data::EnglishLikeText(20000);
  EXPECT_LT(EncodeBlock(text).size(), text.size() / 2);
  EXPECT_LT(EncodeBlock(sample_data::Zeros(100000)).size(), 1200u);
}

}  // namespace
