/*
 * Checks ContentDigest against a 128-bit reference of the same polynomial, across keys, sizes and
 * ways of splitting the input, and checks that small changes alter the digest.
 */
#include "launcher/content_digest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint64_t DigestOf(const std::vector<uint8_t>& bytes, uint64_t key) {
  ContentDigest digest(key);
  digest.Add(bytes.data(), bytes.size());
  return digest.Value();
}

// The polynomial worked by hand with 128-bit arithmetic: the reference for the folding multiplication.
uint64_t Reference(const std::vector<uint8_t>& bytes, uint64_t key) {
  using Wide = unsigned __int128;
  const uint64_t p = ContentDigest::kPrime;
  uint64_t state = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint64_t word = 0;
    for (size_t k = 0; k < 4 && i + k < bytes.size(); ++k) word |= uint64_t{bytes[i + k]} << (8 * k);
    // Each step adds a word of up to four little-endian bytes, zero-padded at the end, then
    // multiplies by the key, everything reduced mod 2^61 - 1; the 128-bit type holds the product
    // of two values below 2^61 exactly.
    state = static_cast<uint64_t>((Wide{state} + word) % p * key % p);
  }
  // The byte count is the last coefficient, as in Value.
  return static_cast<uint64_t>((Wide{state} + bytes.size()) % p * key % p);
}

std::vector<uint8_t> Bytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  // A linear congruential sequence in 32 bits: each byte is bits 23 to 30 of the next seed, so
  // equal seeds give equal bytes.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 23);
  return bytes;
}

TEST(ContentDigest, IsThePolynomialAtTheKey) {
  // Keys run from the small 3 to kPrime - 1, the largest allowed, plus a 64-bit constant brought
  // below the prime; sizes cover no bytes, part of a word, one whole word, and many words with and
  // without a remainder.
  for (const uint64_t key : {uint64_t{3}, ContentDigest::kPrime - 1, uint64_t{0x1234567890ABCDEF} % ContentDigest::kPrime})
    for (const size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{1000}, size_t{65537}}) {
      const std::vector<uint8_t> bytes = Bytes(size, static_cast<uint32_t>(size));
      EXPECT_EQ(DigestOf(bytes, key), Reference(bytes, key)) << size;
    }
  const std::vector<uint8_t> ones(4000, 0xFF);  // the largest coefficients
  // All-0xFF bytes give coefficients of 2^32 - 1, and with key kPrime - 1 they push the folding
  // multiplication's partial products to their largest.
  EXPECT_EQ(DigestOf(ones, ContentDigest::kPrime - 1), Reference(ones, ContentDigest::kPrime - 1));
}

TEST(ContentDigest, PiecesOfAnySizeGiveTheSameDigest) {
  const std::vector<uint8_t> bytes = Bytes(10007, 9);
  const uint64_t whole = DigestOf(bytes, 987654321);
  for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{4096}}) {
    ContentDigest digest(987654321);
    // Pieces of 1, 2, 3 and 5 bytes leave a partial word pending across calls to Add; 4096-byte
    // pieces split on word boundaries.
    for (size_t i = 0; i < bytes.size(); i += piece) digest.Add(bytes.data() + i, std::min(piece, bytes.size() - i));
    EXPECT_EQ(digest.Value(), whole) << piece;
  }
}

TEST(ContentDigest, TellsChangedContentApart) {
  const std::vector<uint8_t> bytes = Bytes(5000, 4);
  std::vector<uint8_t> flipped = bytes, longer = bytes;
  flipped[2500] ^= 1;
  longer.push_back(0);  // a trailing zero is a change too
  const uint64_t key = 0xDEADBEEF12345;
  EXPECT_NE(DigestOf(flipped, key), DigestOf(bytes, key));
  EXPECT_NE(DigestOf(longer, key), DigestOf(bytes, key));
  // A key one greater evaluates the same polynomial at another point.
  EXPECT_NE(DigestOf(bytes, key + 1), DigestOf(bytes, key)) << "another key, another digest";
}

}  // namespace
