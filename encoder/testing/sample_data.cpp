/*
 * Generates deterministic test inputs from seeded mt19937 engines, so equal arguments always give
 * equal bytes. Most generators append whole pieces until they reach the size, then truncate to
 * exactly that size. Mixed concatenates pieces from the other generators with derived seeds.
 * StageEdgeSamples builds every kind at a fixed set of lengths once and keeps them in a
 * function-local static.
 */
#include "encoder/testing/sample_data.h"

#include <random>

namespace sample_data {

namespace {

constexpr const char* kWords[] = {
    "the",     "launcher", "installs", "a",       "product", "from",     "its",   "payload", "setup",
    "files",   "are",      "written",  "into",    "folder",  "and",      "then",  "program", "starts",
    "with",    "command",  "line",     "of",      "user",    "Windows",  "is",    "not",     "when",
    "archive", "entry",    "name",     "data",    "version", "publisher", "to",   "on",      "for",
};

}  // namespace

Bytes EnglishLikeText(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  // With p = 0.15, rank k comes up with chance 0.15 × 0.85^k, so early words dominate. The modulo
  // wraps ranks past the end of the list back to its start.
  std::geometric_distribution<int> wordRank(0.15);
  Bytes out;
  while (out.size() < size) {
    const std::string word = kWords[static_cast<size_t>(wordRank(random)) % std::size(kWords)];
    out.insert(out.end(), word.begin(), word.end());
    // For r from 0 to 19, a word is followed by a period 1 time in 20, a comma 1 in 20, and
    // otherwise a space. After a period, a newline follows one time in three.
    const unsigned r = random() % 20;
    out.push_back(r == 0 ? '.' : r == 1 ? ',' : ' ');
    if (r == 0 && random() % 3 == 0) out.push_back('\n');
  }
  // The last word may run past the size, and this cuts it back.
  out.resize(size);
  return out;
}

Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

Bytes Zeros(size_t size) { return Bytes(size, 0); }

Bytes RunsOf(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out;
  while (out.size() < size) out.insert(out.end(), 1 + random() % 600, static_cast<uint8_t>(random()));
  out.resize(size);
  return out;
}

Bytes BinaryLike(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out;
  Bytes table;
  // The 64-value table, each value below 40, is drawn once per call. Case 1 therefore repeats
  // prefixes of the same bytes, 8 to 63 long.
  for (int i = 0; i < 64; ++i) table.push_back(static_cast<uint8_t>(random() % 40));
  while (out.size() < size) {
    switch (random() % 4) {
      case 0:  // a little-endian small integer and padding
        for (int i = 0; i < 4; ++i) out.push_back(i == 0 ? static_cast<uint8_t>(random() % 200) : 0);
        break;
      case 1:
        out.insert(out.end(), table.begin(), table.begin() + 8 + random() % 56);
        break;
      case 2:
        // This adds 0 to 39 zero bytes, possibly none.
        out.insert(out.end(), random() % 40, 0);
        break;
      default:
        out.push_back(static_cast<uint8_t>(random()));
    }
  }
  out.resize(size);
  return out;
}

Bytes Mixed(size_t size, uint32_t seed) {
  Bytes out;
  uint32_t piece = seed;
  while (out.size() < size) {
    // The length ranges from 1000 to 20999. With seed 5, the first piece is 5 % 5 = 0, text, of
    // 1000 + 39595 % 20000 = 20595 bytes, and its seed is 6 because piece was already incremented.
    const size_t length = 1000 + piece * 7919 % 20000;
    Bytes bytes;
    switch (piece++ % 5) {
      case 0: bytes = EnglishLikeText(length, piece); break;
      case 1: bytes = RandomBytes(length, piece); break;
      case 2: bytes = Zeros(length); break;
      case 3: bytes = RunsOf(length, piece); break;
      default: bytes = BinaryLike(length, piece);
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.resize(size);
  return out;
}

// Each kind uses its default seed.
std::vector<Sample> AllKinds(size_t size) {
  return {{"text", EnglishLikeText(size)}, {"random", RandomBytes(size)}, {"zeros", Zeros(size)},
          {"runs", RunsOf(size)},          {"binary", BinaryLike(size)}, {"mixed", Mixed(size)}};
}

const std::vector<Sample>& StageEdgeSamples() {
  // A function-local static is initialized once, even with concurrent callers. Names read like
  // "text/257".
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> made;
    for (size_t length : {0, 1, 2, 3, 255, 256, 257, 4099, 70000})
      for (Sample& sample : AllKinds(length)) made.push_back({sample.name + "/" + std::to_string(length), std::move(sample.bytes)});
    return made;
  }();
  return samples;
}

}  // namespace sample_data
