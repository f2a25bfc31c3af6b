// Round trips of the LZ encoder through its decoder, and its parse and match finder checked against
// exhaustive ones.
#include "encoder/lz_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "archive/block_decoder.h"
#include "archive/block_format.h"
#include "encoder/byte_stats.h"
#include "encoder/testing/sample_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes DecodedLz(const Bytes& encoded, uint8_t escape, size_t capacity) {
  Bytes out(capacity + 1);
  int32_t length = 0;
  EXPECT_EQ(DecodeLz(escape, encoded.data(), static_cast<int32_t>(encoded.size()), out.data(), &length,
                     static_cast<int32_t>(capacity)),
            0);
  out.resize(static_cast<size_t>(length));
  return out;
}


TEST(EncodeLz, RoundTripsEveryKindOfData) {
  for (const auto& [name, input] : sample_data::StageEdgeSamples()) {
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


}  // namespace
