/*
 * Checks X86Filter without liblzma: the hand-worked table converted both ways, decoding undoing
 * encoding on call-dense and code-like buffers, and buffers too short to hold a candidate left
 * alone.
 */
#include "archive/x86_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/testing/x86_samples.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the bytes by value, so each result can be compared with the caller's unchanged buffer.
Bytes Filtered(Bytes bytes, X86FilterDirection direction) {
  X86Filter(bytes.data(), bytes.size(), direction);
  return bytes;
}

// Conversions worked out by hand; the host tests hold the same table to liblzma's filter.
TEST(X86Filter, WorkedExamples) {
  for (const x86_samples::Example& example : x86_samples::WorkedExamples()) {
    EXPECT_EQ(Filtered(example.plain, X86FilterDirection::kEncode), example.filtered) << example.what;
    EXPECT_EQ(Filtered(example.filtered, X86FilterDirection::kDecode), example.plain) << example.what;
  }
}

TEST(X86Filter, DecodingUndoesEncoding) {
  std::mt19937 random(7);
  for (const Bytes& plain : x86_samples::CallHeavyBuffers(random, 300, 80)) {
    const Bytes filtered = Filtered(plain, X86FilterDirection::kEncode);
    EXPECT_EQ(Filtered(filtered, X86FilterDirection::kDecode), plain);
  }
  const Bytes code = x86_samples::CodeLike(1 << 20, 3);
  const Bytes filtered = Filtered(code, X86FilterDirection::kEncode);
  // Encoding must change the code-like buffer, so the round trip below undoes real conversions.
  EXPECT_NE(filtered, code);
  EXPECT_EQ(Filtered(filtered, X86FilterDirection::kDecode), code);
}

TEST(X86Filter, BuffersOfFourBytesOrLessAreLeftAsTheyAre) {
  // A candidate needs five bytes, E8 plus its four operand bytes, so X86Filter returns before
  // reading anything shorter.
  for (size_t size = 0; size <= 4; ++size) {
    const Bytes calls(size, 0xE8);
    EXPECT_EQ(Filtered(calls, X86FilterDirection::kEncode), calls) << size;
    EXPECT_EQ(Filtered(calls, X86FilterDirection::kDecode), calls) << size;
  }
  X86Filter(nullptr, 0, X86FilterDirection::kEncode);  // no data at all: nothing read
}

}  // namespace
