/*
 * Tests PeChecksum and RunningPeChecksum against a reference that folds the carry after every
 * word. The inputs are sums worked out by hand and files fed in pieces cut at every position. Both
 * the reference and the code under test must match the hand sums, so the reference is itself
 * checked before it judges the pieces.
 */
#include "image/pe_checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The loader's sum as it is usually written: the carry folded back in after every word.
uint32_t FoldedAfterEveryWord(const Bytes& bytes, size_t checksumOffset) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // i is always even, so a field at an odd offset skips no word.
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    sum += bytes[i] | bytes[i + 1] << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  // A trailing odd byte counts as a word with a zero high byte.
  if (bytes.size() % 2) sum += bytes.back();
  sum = (sum & 0xFFFF) + (sum >> 16);
  return sum + static_cast<uint32_t>(bytes.size());
}

Bytes Noise(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& byte : bytes) {
    // This is a linear congruential step; the high bits are taken because the low ones repeat with
    // short periods.
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// cuts must be ascending and within the file. A repeated cut gives an empty piece, and the file's
// end is appended so the last piece reaches it.
uint32_t InPieces(const Bytes& bytes, size_t checksumOffset, std::vector<size_t> cuts) {
  RunningPeChecksum checksum(checksumOffset);
  size_t from = 0;
  cuts.push_back(bytes.size());
  for (size_t cut : cuts) {
    checksum.Add(std::span(bytes).subspan(from, cut - from));
    from = cut;
  }
  return checksum.Value();
}

TEST(PeChecksum, KnownSums) {
  struct Case {
    Bytes bytes;
    size_t checksumOffset;
    uint32_t sum;
  } const cases[] = {
      {{}, 64, 0},
      {{0x01}, 64, 1 + 1},
      {{0x01, 0x02, 0x03}, 64, 0x0201 + 0x03 + 3},
      {{0xFF, 0xFF, 0x02, 0x00}, 64, 0x0002 + 4},  // 0x10001, its carry folded back in
      {{0xFF, 0xFF, 0xFF, 0xFF}, 64, 0xFFFF + 4},  // a multiple of 0xFFFF other than 0
      {Bytes(8, 0xAB), 2, 0x5757 + 8},             // the field's two words left out
      {Bytes(8, 0xAB), 3, 0xAEAE + 8},             // a field at an odd offset leaves out no word
  };
  for (const Case& c : cases) {
    // Worked example: for eight 0xAB bytes with the field at 2, the words at 0 and 6 give 2 ×
    // 0xABAB = 0x15756, which folds to 0x5756 + 1 = 0x5757.
    EXPECT_EQ(PeChecksum(c.bytes, c.checksumOffset), c.sum) << c.bytes.size() << " bytes";
    EXPECT_EQ(FoldedAfterEveryWord(c.bytes, c.checksumOffset), c.sum) << c.bytes.size() << " bytes";
  }
}

TEST(PeChecksum, PiecesOfAnySizesSumAsTheWholeFile) {
  struct Case {
    const char* what;
    Bytes bytes;
  } const cases[] = {
      {"noise", Noise(301, 1)},
      {"zeros", Bytes(64, 0)},
      {"0xFF bytes, whose words are multiples of 0xFFFF", Bytes(65, 0xFF)},
  };
  for (const Case& c : cases)
    for (size_t checksumOffset : {size_t{0}, size_t{2}, size_t{7}, size_t{64}, size_t{150}, c.bytes.size() - 2,
                                  c.bytes.size() - 1, size_t{1000}}) {
      const uint32_t whole = FoldedAfterEveryWord(c.bytes, checksumOffset);
      EXPECT_EQ(PeChecksum(c.bytes, checksumOffset), whole) << c.what << ", field at " << checksumOffset;
      for (size_t a = 0; a <= c.bytes.size(); ++a) {
        ASSERT_EQ(InPieces(c.bytes, checksumOffset, {a}), whole) << c.what << ", field at " << checksumOffset
                                                                  << ", cut at " << a;
        // Cutting at a twice adds an empty piece, and b walks on in steps of 7 to cut a third
        // time.
        for (size_t b = a; b <= c.bytes.size(); b += 7)
          ASSERT_EQ(InPieces(c.bytes, checksumOffset, {a, a, b}), whole)
              << c.what << ", field at " << checksumOffset << ", cut at " << a << " and " << b;
      }
    }
  // The file has an odd length above 1 MiB. The cuts at 0xD9 and 0xDB split the field's two words,
  // and the cuts at 1 and 65537 also start pieces at odd offsets.
  const Bytes large = Noise(1 << 20 | 1, 2);
  EXPECT_EQ(InPieces(large, 0xD8, {1, 0xD9, 0xDB, 65536, 65537, 1 << 19}), FoldedAfterEveryWord(large, 0xD8));
}

}  // namespace
