// The match finder checked against the definition: every match it gives is one, of exactly the length
// given, and with a search deep enough the longest at each position is found, whatever positions were
// skipped before. Of random data only anchors go in, which depend on its bytes alone and so meet its
// copies.
#include "encoder/lzma_match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "encoder/testing/sample_data.h"

namespace {

using lzma_encoder::Match;
using lzma_encoder::MatchFinder;
using Bytes = std::vector<uint8_t>;

size_t CommonLength(const Bytes& data, size_t pos, size_t distance, size_t limit) {
  size_t length = 0;
  while (length < limit && pos + length < data.size() && data[pos + length] == data[pos + length - distance]) ++length;
  return length;
}

size_t LongestMatch(const Bytes& data, size_t pos, size_t limit) {
  size_t longest = 0;
  for (size_t distance = 1; distance <= pos; ++distance) longest = std::max(longest, CommonLength(data, pos, distance, limit));
  return longest;
}

struct Case {
  std::string name;
  Bytes data;
};

std::vector<Case> Inputs() {
  std::mt19937 random(7);
  const auto letters = [&](size_t size, unsigned alphabet) {
    Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>('a' + random() % alphabet);
    return bytes;
  };
  Bytes period;
  while (period.size() < 3000) {
    const Bytes unit = letters(1 + random() % 40, 20);
    for (int i = 0; i < 5; ++i) period.insert(period.end(), unit.begin(), unit.end());
  }
  return {{"two letters", letters(3000, 2)},       {"four letters", letters(3000, 4)},
          {"zeros", Bytes(2000, 0)},                {"repeated units", period},
          {"binary", sample_data::BinaryLike(3000)}, {"text", sample_data::EnglishLikeText(3000)},
          {"tiny", {1, 2, 1, 2, 1}}};
}

// Checks the matches at pos: rising lengths, each exactly that long at its distance (the longest also
// when followed past the nice length); when the search is deep, each at the nearest distance with that
// length and the longest the longest there is (but for the last three positions, which only look at the
// last place of their first two bytes).
void CheckMatches(const Case& c, size_t pos, const Match* matches, size_t count, uint32_t nice, bool deep) {
  const Bytes& data = c.data;
  const size_t limit = std::min<size_t>(nice, data.size() - pos);
  const std::string where = c.name + " at " + std::to_string(pos);
  for (size_t i = 0; i < count; ++i) {
    ASSERT_GE(matches[i].distance, 1u) << where;
    ASSERT_LE(matches[i].distance, pos) << where;
    ASSERT_GE(matches[i].length, i == 0 ? 2u : matches[i - 1].length + 1) << where;
    const bool followed = i + 1 == count && matches[i].length >= nice;
    ASSERT_EQ(matches[i].length, CommonLength(data, pos, matches[i].distance, followed ? 273 : limit)) << where;
  }
  if (deep && data.size() - pos >= 4) {
    for (size_t i = 0; i < count; ++i)
      for (size_t nearer = 1; nearer < matches[i].distance; ++nearer)
        ASSERT_LT(CommonLength(data, pos, nearer, matches[i].length), matches[i].length) << where << ", " << nearer;
    const size_t longest = LongestMatch(data, pos, limit);
    ASSERT_EQ(count == 0 ? 0 : std::min<size_t>(matches[count - 1].length, limit), longest < 2 ? 0 : longest) << where;
  }
}

TEST(MatchFinder, FindsTheLongestMatchWhenDeep) {
  for (const Case& c : Inputs()) {
    for (uint32_t nice : {8u, 64u, 273u}) {
      MatchFinder finder(c.data, {nice, 100000});
      Match matches[MatchFinder::kMaxMatches];
      for (size_t pos = 0; pos < c.data.size(); ++pos) {
        ASSERT_EQ(finder.Position(), pos);
        const size_t count = finder.Find(matches);
        CheckMatches(c, pos, matches, count, nice, true);
      }
    }
  }
}

TEST(MatchFinder, SkippedPositionsAreFoundLater) {
  std::mt19937 random(5);
  for (const Case& c : Inputs()) {
    MatchFinder finder(c.data, {32, 100000});
    Match matches[MatchFinder::kMaxMatches];
    while (finder.Position() < c.data.size()) {
      const size_t pos = finder.Position();
      if (random() % 3 == 0) {
        finder.Skip(std::min<size_t>(1 + random() % 50, c.data.size() - pos));
        continue;
      }
      CheckMatches(c, pos, matches, finder.Find(matches), 32, true);
    }
  }
}

TEST(MatchFinder, AShallowSearchGivesTrueMatches) {
  for (const Case& c : Inputs()) {
    MatchFinder finder(c.data, {64, 2});
    Match matches[MatchFinder::kMaxMatches];
    for (size_t pos = 0; pos < c.data.size(); ++pos) CheckMatches(c, pos, matches, finder.Find(matches), 64, false);
  }
}

TEST(MatchFinder, TablesOfAnEarlierFinderChangeNothing) {
  // The tables go from finder to finder over inputs larger and smaller, each left full of the last
  // one's positions; every finder gives what a fresh one gives.
  using lzma_encoder::MatchFinderTables;
  MatchFinderTables tables;
  std::vector<Case> inputs = Inputs();
  inputs.push_back({"binary, larger", sample_data::BinaryLike(100000)});
  inputs.push_back({"text again", sample_data::EnglishLikeText(5000)});
  for (const Case& c : inputs) {
    MatchFinder fresh(c.data, {32, 4});
    MatchFinder reused(c.data, {32, 4}, std::move(tables));
    Match expected[MatchFinder::kMaxMatches], got[MatchFinder::kMaxMatches];
    for (size_t pos = 0; pos < c.data.size(); ++pos) {
      const size_t count = fresh.Find(expected);
      ASSERT_EQ(reused.Find(got), count) << c.name << " at " << pos;
      for (size_t k = 0; k < count; ++k) {
        ASSERT_EQ(got[k].length, expected[k].length) << c.name << " at " << pos;
        ASSERT_EQ(got[k].distance, expected[k].distance) << c.name << " at " << pos;
      }
    }
    tables = reused.ReleaseTables();
  }
}

TEST(MatchFinder, TellsBlocksOfNoiseFromTheRest) {
  // Whole blocks of 64 KiB: random bytes are noise; text, zeros and the short block at the end are not.
  Bytes data = sample_data::RandomBytes(65536, 3);
  for (const Bytes& more : {sample_data::EnglishLikeText(65536), sample_data::Zeros(65536), sample_data::RandomBytes(65535)})
    data.insert(data.end(), more.begin(), more.end());
  const MatchFinder finder(data, {32, 16});
  const bool expected[] = {true, false, false, false};
  for (size_t block = 0; block < 4; ++block) EXPECT_EQ(finder.Noisy(block << 16), expected[block]) << block;
}

// Random bytes of which every 177th is zero: zeros two and a half times as common as any other value, so
// that they look like noise but not like random bytes.
Bytes SkewedNoise(size_t size, uint32_t seed) {
  Bytes bytes = sample_data::RandomBytes(size, seed);
  for (size_t i = 0; i < size; i += 177) bytes[i] = 0;
  return bytes;
}

// Blocks of 64 KiB given as random bytes (R), noise that is not random (N) or text (T).
Bytes Blocks(const std::string& kinds) {
  Bytes data;
  uint32_t seed = 20;
  for (const char kind : kinds) {
    const Bytes block = kind == 'R'   ? sample_data::RandomBytes(65536, seed++)
                        : kind == 'N' ? SkewedNoise(65536, seed++)
                                      : sample_data::EnglishLikeText(65536, seed++);
    data.insert(data.end(), block.begin(), block.end());
  }
  return data;
}

TEST(MatchFinder, TellsRandomBlocksFromOtherNoise) {
  const Bytes data = Blocks("RNT");
  const MatchFinder finder(data, {32, 16});
  const bool noisy[] = {true, true, false}, random[] = {true, false, false};
  for (size_t block = 0; block < 3; ++block) {
    EXPECT_EQ(finder.Noisy(block << 16), noisy[block]) << block;
    EXPECT_EQ(finder.Random(block << 16), random[block]) << block;
  }
}

TEST(MatchFinder, RandomDataEndsWhereItsBlocksEnd) {
  struct Case {
    std::string blocks;
    size_t pos;
    size_t end;
  };
  const Case cases[] = {{"RRTRR", 0, 2 << 16},       {"RRTRR", 70000, 2 << 16}, {"RRTRR", (2 << 16) - 1, 2 << 16},
                        {"RRTRR", 3 << 16, 5 << 16}, {"RTR", (2 << 16) + 5, 3 << 16}, {"RRNR", 1 << 16, 2 << 16}};
  for (const Case& c : cases) {
    const Bytes data = Blocks(c.blocks);
    const MatchFinder finder(data, {32, 16});
    EXPECT_EQ(finder.RandomEnd(c.pos), c.end) << c.blocks << " from " << c.pos;
  }
}

// The anchors of random data from `from` to `to`, as PassRandom stops at them: each one put into the
// trees with a search of one node, as the reach goes in, before the walk goes on.
std::vector<size_t> Anchors(const Bytes& data, size_t from, size_t to) {
  MatchFinder finder(data, {32, 16});
  finder.Skip(from, 1);
  std::vector<size_t> anchors;
  size_t at;
  while ((at = finder.PassRandom(to)) < to) {
    anchors.push_back(at);
    finder.Skip(1, 1);
  }
  EXPECT_EQ(finder.Position(), to);
  return anchors;
}

TEST(MatchFinder, AnchorsOfRandomDataDependOnItsBytesAlone) {
  // The same two blocks of random bytes twice: the second time, the anchors are where they were the first.
  Bytes data = Blocks("RR");
  data.insert(data.end(), data.begin(), data.end());
  const size_t half = data.size() / 2;
  const std::vector<size_t> first = Anchors(data, 0, half), second = Anchors(data, half, data.size());
  // About one position in kAnchorSpacing, so that a copy of a few hundred bytes holds one.
  EXPECT_GT(first.size(), half / MatchFinder::kAnchorSpacing * 3 / 4);
  EXPECT_LT(first.size(), half / MatchFinder::kAnchorSpacing * 5 / 4);
  size_t compared = 0;
  for (size_t i = 0; i < second.size(); ++i, ++compared) ASSERT_EQ(second[i], first[i] + half) << i;
  // The last three positions of the data have no four bytes to hash.
  EXPECT_LE(first.size() - compared, 3u);
  // The walk stops at an anchor until it is searched, and at the end when no anchor comes before it.
  MatchFinder finder(data, {32, 16});
  EXPECT_EQ(finder.PassRandom(first[2]), first[0]);
  EXPECT_EQ(finder.PassRandom(first[2]), first[0]);
  finder.Skip(1);
  EXPECT_EQ(finder.PassRandom(first[1]), first[1]);
  EXPECT_EQ(finder.PassRandom(first[2]), first[1]);
}

TEST(MatchFinder, FindsCopiesOfRandomDataAtTheirAnchors) {
  // A piece of the first block copied into the third, random too, or into a block of text: the original
  // goes in as the reach does (a search of one node), and at the copy of each of its anchors the
  // search meets it, whether the copy is random or not.
  constexpr size_t kFrom = 1000, kLength = 20000;
  struct Copy {
    std::string name;
    std::string blocks;
    size_t to;
  };
  const Copy copies[] = {{"into random data", "RRR", (2 << 16) + 3000}, {"into text", "RRT", (2 << 16) + 100}};
  for (const Copy& copy : copies) {
    Case c{copy.name, Blocks(copy.blocks)};
    const auto from = c.data.begin() + kFrom;
    std::copy(from, from + kLength, c.data.begin() + static_cast<ptrdiff_t>(copy.to));
    const size_t distance = copy.to - kFrom;
    std::vector<size_t> wanted;
    for (const size_t anchor : Anchors(c.data, kFrom, kFrom + kLength - 4)) wanted.push_back(anchor + distance);
    ASSERT_FALSE(wanted.empty());
    MatchFinder finder(c.data, {32, 16});
    finder.Skip(copy.to, 1);
    Match matches[MatchFinder::kMaxMatches];
    for (const size_t pos : wanted) {
      finder.Skip(pos - finder.Position());
      const size_t count = finder.Find(matches);
      CheckMatches(c, pos, matches, count, 32, false);
      ASSERT_GT(count, 0u) << c.name << " at " << pos;
      EXPECT_EQ(matches[count - 1].distance, distance) << c.name << " at " << pos;
      EXPECT_GE(matches[count - 1].length, std::min<size_t>(32, copy.to + kLength - pos))
          << c.name << " at " << pos;
    }
  }
}

TEST(MatchFinder, RefusesSettingsOutOfRange) {
  const Bytes data = sample_data::EnglishLikeText(100);
  EXPECT_THROW(MatchFinder(data, {3, 16}), std::invalid_argument);
  EXPECT_THROW(MatchFinder(data, {274, 16}), std::invalid_argument);
  EXPECT_THROW(MatchFinder(data, {32, 0}), std::invalid_argument);
  EXPECT_NO_THROW(MatchFinder(data, {4, 1}));
  EXPECT_NO_THROW(MatchFinder(data, {273, 1}));
}

}  // namespace
