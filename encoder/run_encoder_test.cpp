// Round trips of the run-length encoder through its decoder, and its choices checked by hand.
#include "encoder/run_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "archive/block_decoder.h"
#include "archive/block_format.h"
#include "encoder/byte_stats.h"
#include "encoder/testing/sample_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes DecodedRuns(const Bytes& encoded, uint8_t escape, size_t capacity) {
  Bytes out(capacity + 1);
  int32_t length = 0;
  EXPECT_EQ(DecodeRuns(escape, encoded.data(), static_cast<int32_t>(encoded.size()), out.data(),
                       static_cast<int32_t>(capacity), &length),
            0);
  out.resize(static_cast<size_t>(length));
  return out;
}


TEST(EncodeRuns, RoundTripsEveryKindOfData) {
  for (const auto& [name, input] : sample_data::StageEdgeSamples()) {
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


}  // namespace
