// Round trips of the prefix-code encoder through its decoder, and its choice of widths and table.
#include "encoder/prefix_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "archive/prefix_decoder.h"
#include "encoder/testing/sample_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes DecodedPrefix(const Bytes& encoded, size_t capacity) {
  Bytes out(capacity + 1);
  int32_t length = 0;
  EXPECT_EQ(DecodePrefix(encoded.data(), static_cast<int32_t>(encoded.size()), out.data(),
                         static_cast<int32_t>(capacity), &length),
            0);
  out.resize(static_cast<size_t>(length));
  return out;
}


// Each of the 729 width triples is tried on every input, including the empty one and a single
// byte, so every class layout the decoder can meet is round-tripped.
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

// This checks by brute force that the chosen widths give the smallest output of all 729 triples.
// Samples over 300 bytes are skipped, so each sample kept is encoded 729 times at no more than 300
// bytes.
TEST(EncodePrefix, ChoosesTheSmallestWidths) {
  for (const auto& [name, input] : sample_data::StageEdgeSamples()) {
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

// Byte 2 holds the table's symbol count and the table follows from byte 3. Here 'c' appears 3
// times, 'b' 2 and 'a' 1, so the table is c, b, a. With all 256 values in use the count byte reads
// 0.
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


}  // namespace
