#include "archive/lzma2_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/compress_error.h"
#include "archive/testing/lzma2_cases.h"
#include "archive/testing/lzma2_fixtures.h"
#include "archive/testing/lzma_stream_writer.h"
#include "archive/x86_filter.h"
#include "framework/report_sinks.h"
#include "framework/testing/report_recorder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Result {
  int32_t returned;
  Bytes output;  // decodedSize bytes
  std::vector<std::string> reports;
};

std::string ErrorText(int32_t code) { return "Erreur en d\xE9" "compr\xE9ssion code " + std::to_string(code); }

// Decodes stored data (copied to a buffer of its exact size) into a zero-filled buffer of exactly
// decodedSize bytes, as the launcher's (which has 10 more, none of them for the decoder).
Result Decode(const Bytes& stored, int32_t decodedSize) {
  ReportRecorder recorder(kReportArchive);
  const Bytes exact = stored;
  Bytes output(decodedSize > 0 ? static_cast<size_t>(decodedSize) : 0);
  const int32_t returned =
      DecodeLzma2Data(exact.data(), static_cast<int32_t>(exact.size()), output.data(), decodedSize);
  return {returned, output, recorder.reports};
}

// Each malformation the decoder names, and the valid data beside it; the native tests hold liblzma to
// the same table.
TEST(DecodeLzma2Data, CraftedCases) {
  for (const lzma2_cases::Case& c : lzma2_cases::Cases()) {
    const Result result = Decode(c.stored, c.decodedSize);
    if (c.error == CT_OK) {
      EXPECT_EQ(result.returned, c.decodedSize) << c.what;
      EXPECT_TRUE(result.output == c.output) << c.what;
      EXPECT_TRUE(result.reports.empty()) << c.what;
    } else {
      EXPECT_EQ(result.returned, 0) << c.what;
      EXPECT_EQ(result.reports, std::vector<std::string>{ErrorText(c.error)}) << c.what;
      EXPECT_TRUE(result.output == Bytes(result.output.size(), 0)) << c.what << ": the buffer holds zeros again";
    }
  }
}

TEST(DecodeLzma2Data, StreamsWrittenByLiblzma) {
  ASSERT_EQ(lzma2_fixtures::kStoredFixtureCount, lzma2_fixtures::Recipes().size())
      << "lzma2_fixture_data.cpp is out of date: run lzma2_fixture_generator";
  for (size_t i = 0; i < lzma2_fixtures::kStoredFixtureCount; ++i) {
    const lzma2_fixtures::Recipe& recipe = lzma2_fixtures::Recipes()[i];
    ASSERT_EQ(recipe.what, lzma2_fixtures::kStoredFixtures[i].what);
    const Bytes input = recipe.input();
    const Result result = Decode(lzma2_fixtures::FromHex(lzma2_fixtures::kStoredFixtures[i].hex),
                                 static_cast<int32_t>(input.size()));
    EXPECT_EQ(result.returned, static_cast<int32_t>(input.size())) << recipe.what;
    EXPECT_TRUE(result.output == input) << recipe.what;
    EXPECT_TRUE(result.reports.empty()) << recipe.what;
  }
}

// A failed decoding zeroes what it wrote and nothing else: the bytes after decodedSize are the caller's.
TEST(DecodeLzma2Data, AnErrorLeavesZerosAndNothingPastDecodedSize) {
  lzma_writer::Lzma2Writer writer;
  writer.Lzma(3, lzma_writer::Literals(Bytes(3000, 'a')));
  writer.Lzma(0, {lzma_writer::Literal('b'), lzma_writer::Match(5000, 2)});
  writer.End();
  const Bytes stored = writer.StoredData();
  const int32_t size = 3003;
  Bytes buffer(size + 16, 0);
  ReportRecorder recorder(kReportArchive);
  std::fill(buffer.begin() + size, buffer.end(), 0xEE);
  EXPECT_EQ(DecodeLzma2Data(stored.data(), static_cast<int32_t>(stored.size()), buffer.data(), size), 0);
  EXPECT_EQ(recorder.reports, std::vector<std::string>{ErrorText(CT_ERR_LZMA_DISTANCE)});
  EXPECT_TRUE(Bytes(buffer.begin(), buffer.begin() + size) == Bytes(size, 0));
  EXPECT_TRUE(Bytes(buffer.begin() + size, buffer.end()) == Bytes(16, 0xEE));
}

// Every stream cut short is refused, whichever chunk, header or symbol the cut falls in.
TEST(DecodeLzma2Data, EveryPrefixOfAStreamIsRefused) {
  lzma_writer::Lzma2Writer writer;
  writer.Uncompressed(Bytes(20, 'u'), true);
  std::vector<lzma_writer::Symbol> symbols = lzma_writer::Literals(Bytes(400, 'l'));
  symbols.push_back(lzma_writer::Match(300, 200));
  writer.Lzma(2, symbols);
  writer.End();
  const Bytes stored = writer.StoredData();
  const int32_t size = static_cast<int32_t>(writer.output().size());
  ASSERT_EQ(Decode(stored, size).returned, size);
  for (size_t length = 0; length < stored.size(); ++length) {
    const Result result = Decode(Bytes(stored.begin(), stored.begin() + static_cast<ptrdiff_t>(length)), size);
    EXPECT_EQ(result.returned, 0) << length;
    EXPECT_EQ(result.reports.size(), 1u) << length;
  }
}

// The fast loop stops short of a chunk's end by the longest match and its word stores; the last symbols
// go through the checked loop. Long matches at every distance from the end, of every short period,
// decode alike on both sides of that line.
TEST(DecodeLzma2Data, MatchesNearTheEndOfAChunk) {
  for (uint32_t tail = 0; tail < 300; tail += 7) {
    for (uint32_t distance : {1u, 2u, 3u, 5u, 7u, 8u, 9u, 16u, 100u}) {
      lzma_writer::Lzma2Writer writer;
      std::vector<lzma_writer::Symbol> symbols;
      for (uint32_t i = 0; i < 120; ++i) symbols.push_back(lzma_writer::Literal(static_cast<uint8_t>(i * 7)));
      for (int k = 0; k < 4; ++k) symbols.push_back(lzma_writer::Match(distance, 273));
      for (uint32_t i = 0; i < tail; ++i) symbols.push_back(lzma_writer::Literal(static_cast<uint8_t>(i)));
      symbols.push_back(lzma_writer::Match(distance, 2 + tail % 272));
      writer.Lzma(3, symbols);
      writer.End();
      const Result result = Decode(writer.StoredData(), static_cast<int32_t>(writer.output().size()));
      ASSERT_TRUE(result.output == writer.output()) << "tail " << tail << " distance " << distance;
    }
  }
}

TEST(DecodeLzma2Data, TheX86FilterIsUndoneOnlyWhenNamed) {
  Bytes code;
  for (int i = 0; i < 50; ++i) code.insert(code.end(), {0xE8, static_cast<uint8_t>(i), 0x00, 0x00, 0x00});
  lzma_writer::Lzma2Writer writer;
  writer.Lzma(3, lzma_writer::Literals(code));
  writer.End();
  Bytes unfiltered = code;
  X86Filter(unfiltered.data(), unfiltered.size(), X86FilterDirection::kDecode);
  EXPECT_TRUE(Decode(writer.StoredData(0), 250).output == code);
  EXPECT_TRUE(Decode(writer.StoredData(1), 250).output == unfiltered);
}

}  // namespace
