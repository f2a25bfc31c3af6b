// Round trips of every stage encoder through its decoder, and the encoders' choices checked against
// exhaustive ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "packer/workers.h"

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

// Inputs where a match finder goes wrong, each with the escapes that matter to it: runs longer than a copy,
// runs of the escape, escape pairs, repeats at the escape's own distance, at the farthest distance and one
// beyond, ties between many distances, and a match that runs into the end. The escapes include those on
// the edges of the vector scan's lanes (16 distances a vector).
struct LzCase {
  std::string name;
  Bytes input;
  std::vector<uint8_t> escapes;
};

std::vector<LzCase> TrickyLzInputs() {
  std::mt19937 random(11);
  const auto letters = [&](size_t size, unsigned alphabet) {
    Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>('a' + random() % alphabet);
    return bytes;
  };
  const auto repeated = [](const Bytes& unit, size_t size) {
    Bytes bytes;
    while (bytes.size() < size) bytes.insert(bytes.end(), unit.begin(), unit.end());
    bytes.resize(size);
    return bytes;
  };
  const std::vector<uint8_t> edges = {0, 1, 2, 15, 16, 17, 128, 240, 255};
  Bytes pairs;
  for (int i = 0; i < 300; ++i) {
    pairs.push_back(random() % 3 == 0 ? 'x' : 'y');
    if (random() % 2) pairs.insert(pairs.end(), {0x90, 0x90});
  }
  Bytes intoTheEnd = letters(700, 26);
  intoTheEnd.insert(intoTheEnd.end(), intoTheEnd.begin() + 400, intoTheEnd.begin() + 690);

  std::vector<LzCase> cases = {
      {"shorter than the distances", letters(200, 3), edges},
      {"zeros", Bytes(700, 0), edges},
      {"ones, whose nearest distance is the escape", Bytes(700, 1), {1, 2}},
      {"escape pairs", pairs, {0x90}},
      {"period 255", repeated(sample_data::RandomBytes(255), 1300), edges},
      {"period 256", repeated(sample_data::RandomBytes(256), 1300), edges},
      {"two letters", letters(1500, 2), edges},
      {"a match into the end", intoTheEnd, edges},
      {"binary", sample_data::BinaryLike(1500), edges},
      {"runs", sample_data::RunsOf(1500), edges},
  };
  for (uint8_t period : {7, 16, 17, 255})
    cases.push_back({"period " + std::to_string(period) + ", the escape", repeated(letters(period, 200), 1000),
                     {period}});
  return cases;
}

// How far input[i..] equals the bytes d back, at most 255 bytes: the definition itself.
size_t MatchAt(const Bytes& input, size_t i, size_t d) {
  size_t length = 0;
  while (length < 255 && i + length < input.size() && input[i + length] == input[i + length - d]) ++length;
  return length;
}

// matches[i][d]: MatchAt for every position and distance.
std::vector<std::array<uint8_t, 256>> AllMatches(const Bytes& input) {
  std::vector<std::array<uint8_t, 256>> matches(input.size(), std::array<uint8_t, 256>{});
  for (size_t i = 0; i < input.size(); ++i)
    for (size_t d = 1; d <= std::min<size_t>(i, 255); ++d) matches[i][d] = static_cast<uint8_t>(MatchAt(input, i, d));
  return matches;
}

Bytes LongestOf(const std::vector<std::array<uint8_t, 256>>& matches, uint8_t escape) {
  Bytes longest(matches.size(), 0);
  for (size_t i = 0; i < matches.size(); ++i)
    for (size_t d = 1; d < 256; ++d)
      if (d != escape) longest[i] = std::max(longest[i], matches[i][d]);
  return longest;
}

// The choices of the encoder spelled out, so that archives stay byte for byte what they were: at each
// position the longest copy when it is cheaper than a literal, from the nearest distance that has it.
Bytes ReferenceLz(const Bytes& input, uint8_t escape, const std::vector<std::array<uint8_t, 256>>& matches) {
  const Bytes longest = LongestOf(matches, escape);
  const size_t n = input.size();
  std::vector<size_t> cost(n + 1, 0);
  Bytes take(n, 0);
  for (size_t i = n; i-- > 0;) {
    cost[i] = cost[i + 1] + (input[i] == escape ? 2 : 1);
    if (longest[i] > 0 && cost[i + longest[i]] + 3 < cost[i]) {
      cost[i] = cost[i + longest[i]] + 3;
      take[i] = 1;
    }
  }
  Bytes out;
  for (size_t i = 0; i < n;) {
    if (take[i]) {
      size_t d = 1;
      while (d == escape || matches[i][d] != longest[i]) ++d;
      out.insert(out.end(), {escape, static_cast<uint8_t>(d), longest[i]});
      i += longest[i];
    } else {
      out.push_back(input[i]);
      if (input[i] == escape) out.push_back(escape);
      ++i;
    }
  }
  return out;
}

TEST(LongestMatches, AgreeWithTheDefinition) {
  for (const LzCase& c : TrickyLzInputs()) {
    const size_t n = c.input.size();
    const auto matches = AllMatches(c.input);
    for (uint8_t escape : c.escapes) {
      const Bytes expected = LongestOf(matches, escape);
      for (MatchScan scan : {MatchScan::kVector, MatchScan::kPlain}) {
        const std::string what = c.name + ", escape " + std::to_string(escape) +
                                 (scan == MatchScan::kVector ? ", vector scan" : ", plain scan");
        Bytes whole(n);
        LongestMatches(c.input, escape, 0, n, whole.data(), scan);
        ASSERT_EQ(whole, expected) << what;
        // In two slices, as the workers split the scan: the first must see the matches that run on past its
        // end, the second starts at a position that is not the start.
        for (size_t cut : {1u, 100u, 255u, 256u, 257u, 600u}) {
          if (cut >= n) continue;
          Bytes slices(n);
          LongestMatches(c.input, escape, 0, cut, slices.data(), scan);
          LongestMatches(c.input, escape, cut, n, slices.data() + cut, scan);
          ASSERT_EQ(slices, expected) << what << ", cut at " << cut;
        }
      }
    }
  }
}

TEST(EncodeLz, TakesTheLongestCopyFromTheNearestDistance) {
  for (const LzCase& c : TrickyLzInputs()) {
    const auto matches = AllMatches(c.input);
    for (uint8_t escape : c.escapes)
      ASSERT_EQ(EncodeLz(c.input, escape), ReferenceLz(c.input, escape, matches))
          << c.name << ", escape " << int(escape);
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

TEST(EncodeBlock, TheWorkersChangeNothing) {
  // Beyond a MiB, the LZ scan is split into slices; the two LZ stages run side by side.
  Bytes zeros(1'300'000, 0);
  for (size_t i = 0; i < zeros.size(); i += 4099) zeros[i] = static_cast<uint8_t>(i);
  const Bytes inputs[] = {sample_data::Mixed(2'200'000), zeros, sample_data::BinaryLike(70000)};
  Workers workers(3);
  for (const Bytes& input : inputs) {
    const uint8_t escape = LeastFrequentByte(input);
    EXPECT_EQ(EncodeLz(input, escape, workers), EncodeLz(input, escape)) << input.size() << " bytes";
    EXPECT_EQ(EncodeBlock(input, workers), EncodeBlock(input)) << input.size() << " bytes";
  }
}

}  // namespace
