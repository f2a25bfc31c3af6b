/*
 * Tests the block decoder through DecodeBlock, DecodeLz, DecodeRuns and DecodeBlockQuietly. Most
 * tests decode into a destination prefilled with kUntouched and check three things together: the
 * returned count, every destination byte, and the report texts a ReportRecorder caught. They need
 * all three because a return of 0 alone cannot tell an empty block from an error. Table cases pin
 * each token rule and each error code. Randomized streams compare the LZ and run-length stages
 * with byte-at-a-time references of their rules, and three-stage blocks are decoded both with
 * fresh buffers and in BlockStageBuffers kept across rounds.
 */
#include "archive/block_decoder.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "archive/block_format.h"
#include "archive/compress_error.h"
#include "archive/testing/archive_builder.h"
#include "framework/report_sinks.h"
#include "framework/testing/report_recorder.h"

namespace {

using testing_archive::BlockBytes;
using testing_archive::Bytes;
using testing_archive::EncodePrefixStage;
using testing_archive::ToBytes;

// One decode as seen from outside: the count DecodeBlock returned, the destination after it, and
// the reports made during it.
struct Result {
  int32_t returned;
  std::string output;  // the whole destination, decodedSize bytes
  std::vector<std::string> reports;
};

// The fill byte of every destination; a destination still all kUntouched after an error shows the
// decoder wrote nothing there.
constexpr char kUntouched = '\xEE';

// Decodes into a destination of exactly decodedSize bytes, filled with kUntouched beforehand.
Result Decode(const Bytes& block, int32_t decodedSize) {
  ReportRecorder recorder(kReportArchive);
  const Bytes exactBlock = block;
  // Huge declared sizes must fail before anything is written; a small destination shows that.
  const int32_t room = decodedSize < 0 ? 0 : decodedSize > 4096 ? 4096 : decodedSize;
  // The destination holds only `room` bytes while decodedSize is passed unchanged: for -1 it is
  // empty, and for INT32_MAX it is 4096 bytes, so a decoder that wrote before rejecting the size
  // would run past the vector.
  std::vector<uint8_t> dst(static_cast<size_t>(room), static_cast<uint8_t>(kUntouched));
  const int32_t returned = DecodeBlock(exactBlock.data(), static_cast<int32_t>(exactBlock.size()), dst.data(), decodedSize);
  return {returned, std::string(dst.begin(), dst.end()), recorder.reports};
}

// The report text expected for an error code, compared whole against what the recorder caught.
std::string ErrorText(int code) { return "Erreur en d\xE9" "compr\xE9ssion code " + std::to_string(code); }

TEST(DecodeBlock, WorkedExampleAbababzzzzz) {
  // Flag, then the run-length escape 0xFF and the LZ escape 0xFE. The LZ stage turns A B, E 2 4
  // into ABABAB and passes Z, 0xFF, 0x04 as literals; the run-length stage then reads 0xFF 4 as
  // four more Z, giving 11 bytes.
  const Bytes block{0x60, 0xFF, 0xFE, 0x41, 0x42, 0xFE, 0x02, 0x04, 0x5A, 0xFF, 0x04};
  const Result result = Decode(block, 11);
  EXPECT_EQ(result.returned, 11);
  EXPECT_EQ(result.output, "ABABABZZZZZ");
  EXPECT_TRUE(result.reports.empty());
}

TEST(DecodeBlock, PlainBlocks) {
  EXPECT_EQ(Decode({0x00, 'a', 'b', 'c'}, 3).output, "abc");
  EXPECT_EQ(Decode({0x00, 'a', 'b', 'c'}, 3).returned, 3);
  EXPECT_EQ(Decode({0x8F, 'x', 'y'}, 5).output, std::string("xy") + std::string(3, kUntouched))
      << "bits other than the stage bits are ignored; only the data is written";
  // A plain block with no data returns 0 just as an error does; only the empty report list tells
  // them apart, and the destination stays untouched.
  const Result empty = Decode({0x00}, 4);
  EXPECT_EQ(empty.returned, 0);
  EXPECT_EQ(empty.output, std::string(4, kUntouched));
  EXPECT_TRUE(empty.reports.empty());
}

TEST(DecodeBlock, RunLengthTokens) {
  const uint8_t R = 0x90;
  struct Case {
    const char* what;
    Bytes data;
    std::string expected;
  } const cases[] = {
      {"a run at the very start repeats 0", {R, 3, 'a'}, std::string(3, '\0') + "a"},
      {"R 0 writes nothing", {'a', R, 0, 'b'}, "ab"},
      {"R R is one R, and a run after it repeats R", {R, R, R, 2}, "\x90\x90\x90"},
      {"R n writes n more copies", {0x41, R, 3}, "AAAA"},
      {"a run does not change the previous byte", {'x', R, 1, R, 2}, "xxxx"},
      {"the longest run", {'z', R, 255}, std::string(256, 'z')},
  };
  for (const Case& c : cases) {
    // decodedSize is exactly the expected length, so the longest run, 1 + 255 = 256 bytes, exactly
    // fills the destination.
    const Result result = Decode(BlockBytes(CT_STAGE_RUNS, {R}, c.data), static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(result.output, c.expected) << c.what;
    EXPECT_EQ(result.returned, static_cast<int32_t>(c.expected.size())) << c.what;
  }
}

TEST(DecodeBlock, LzCopyTokens) {
  const uint8_t E = 0xFE;
  struct Case {
    const char* what;
    Bytes data;
    std::string expected;
  } const cases[] = {
      {"E E is one E", {'a', E, E, 'b'}, "a\xFE" "b"},
      {"a count of 0 writes nothing", {'a', E, 1, 0, 'b'}, "ab"},
      {"a distance equal to the output copies from the first byte", {'a', 'b', 'c', E, 3, 2}, "abcab"},
      {"a count beyond the distance repeats", {'a', 'b', E, 2, 5}, "abababa"},
      {"a distance of 0 appends zero bytes", {'a', E, 0, 3, 'b'}, std::string("a\0\0\0b", 5)},
      {"a distance of 0 at the very start", {E, 0, 2}, std::string(2, '\0')},
  };
  for (const Case& c : cases) {
    // Each block carries the LZ stage alone; after it, the plain copy moves its output into a
    // destination of exactly the expected size.
    const Result result = Decode(BlockBytes(CT_STAGE_LZ, {E}, c.data), static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(result.output, c.expected) << c.what;
    EXPECT_EQ(result.returned, static_cast<int32_t>(c.expected.size())) << c.what;
    EXPECT_TRUE(result.reports.empty()) << c.what;
  }
}

TEST(DecodeBlock, DistanceBeyondTheOutputIsReportedAndWritesNothing) {
  ReportRecorder catchAll(0);
  // Flag 0x40 with escape 0xFE: after the literal A the output holds one byte, so a copy from 2
  // back fails the distance check before anything reaches the destination.
  const Result result = Decode({0x40, 0xFE, 0x41, 0xFE, 0x02, 0x03}, 8);
  EXPECT_EQ(result.returned, 0);
  EXPECT_EQ(result.output, std::string(8, kUntouched));
  EXPECT_EQ(result.reports, std::vector<std::string>{ErrorText(61)});
  EXPECT_EQ(catchAll.reports, std::vector<std::string>{ErrorText(61)}) << "the catch-all sink hears it too";
}

TEST(DecodeBlock, AllThreeStages) {
  const uint8_t R = 0x01, E = 0x02;
  // Run-length data a R 3 (xyz)x3 E R R; LZ data, with the second and third xyz as one overlapping copy.
  const Bytes lz{'a', R, 3, 'x', 'y', 'z', E, 3, 6, E, E, R, R};
  const Bytes table{'a', 'x', 'y', 'z', R, E, 3, 6};
  const Bytes block = BlockBytes(CT_STAGE_PREFIX | CT_STAGE_RUNS | CT_STAGE_LZ, {R, E},
                                 EncodePrefixStage(1, 2, 2, table, lz));
  // The LZ stage copies 6 bytes from 3 back, turning xyz into xyzxyzxyz, and turns E E into E. The
  // run-length stage then expands a R 3 into aaaa and R R into R, leaving 15 bytes.
  const std::string expected = std::string("aaaaxyzxyzxyz") + "\x02\x01";
  const Result result = Decode(block, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(result.returned, static_cast<int32_t>(expected.size()));
  EXPECT_TRUE(result.reports.empty());
}

TEST(DecodeBlock, BlocksOfNothingNeedNoDestination) {
  // A caller whose buffer for an empty entry is an empty vector passes no pointer at all.
  const uint8_t R = 0x01;
  struct Case {
    const char* what;
    Bytes block;
  } const cases[] = {
      {"plain", {0x00}},
      {"a run of no bytes", {CT_STAGE_RUNS, R, R, 0}},
      {"all three stages, found by the fuzzer", {0x70, 0x01, 0x02, 0x12, 0x06, 0x08, 0x61, 0xFF, 0x2A, 0xB5, 0x9E,
                                                 0x5F, 0x29, 0x80}},
  };
  for (const Case& c : cases) {
    ReportRecorder recorder(kReportArchive);
    // A null destination with decodedSize 0: each block decodes to nothing, so no byte goes to it
    // and no report is made.
    EXPECT_EQ(DecodeBlock(c.block.data(), static_cast<int32_t>(c.block.size()), nullptr, 0), 0) << c.what;
    EXPECT_TRUE(recorder.reports.empty()) << c.what;
  }
}

TEST(DecodeBlock, WorkedPrefixExampleAsABlock) {
  Bytes block{0x10, 0x12, 0x03, 0x08};
  for (char c : std::string("abcdefgh")) block.push_back(static_cast<uint8_t>(c));
  block.push_back(0xB2);
  block.push_back(0x40);
  // Flag 0x10 alone, the prefix stage: its three output bytes pass through the plain copy into a
  // destination of 3.
  const Result result = Decode(block, 3);
  EXPECT_EQ(result.returned, 3);
  EXPECT_EQ(result.output, "abh");
}

TEST(DecodeBlock, PrefixOutputIsBoundedByDecodedSize) {
  // The prefix stage yields E E (two bytes) that the LZ stage turns into one: still too many for 1.
  const uint8_t E = 0xFE;
  const Bytes block = BlockBytes(CT_STAGE_PREFIX | CT_STAGE_LZ, {E}, EncodePrefixStage(0, 0, 0, {E}, {E, E}));
  const Result result = Decode(block, 1);
  EXPECT_EQ(result.returned, 0);
  EXPECT_EQ(result.reports, std::vector<std::string>{ErrorText(25)});
  // The size bound applies to the prefix stage's two-byte output, not only to the final count.
  // With decodedSize 2 the output fits, the LZ stage yields one E, and the plain copy leaves the
  // second byte untouched.
  EXPECT_EQ(Decode(block, 2).output, std::string("\xFE") + kUntouched) << "with room for both, it decodes";
}

TEST(DecodeBlock, TheRunLengthEscapeComesFirst) {
  // q, 0xAA, 3 is a run for the run-length escape 0xAA, and a cut token for the LZ escape 0xAA.
  const Bytes data{'q', 0xAA, 3};
  EXPECT_EQ(Decode(BlockBytes(CT_STAGE_RUNS | CT_STAGE_LZ, {0xAA, 0xBB}, data), 4).output, "qqqq");
  // With the escapes swapped, 0xAA is the LZ escape, and 0xAA 3 at the end is a cut LZ token, so
  // the decode fails and returns 0.
  EXPECT_EQ(Decode(BlockBytes(CT_STAGE_RUNS | CT_STAGE_LZ, {0xBB, 0xAA}, data), 4).returned, 0);
}

TEST(DecodeBlock, MalformedBlocksFailWithTheirCodes) {
  const uint8_t R = 0x90, E = 0xFE;
  struct Case {
    const char* what;
    Bytes block;
    int32_t decodedSize;
    int32_t code;
  } const cases[] = {
      {"LZ output beyond decodedSize + 256", BlockBytes(CT_STAGE_LZ, {E}, {'a', E, 1, 255, E, 1, 255}), 0,
       CT_ERR_LZ_OUTPUT_FULL},
      {"LZ literal beyond decodedSize + 256", BlockBytes(CT_STAGE_LZ, {E}, {'a', E, 1, 255, 'b'}), 0,
       CT_ERR_LZ_OUTPUT_FULL},
      {"LZ escape in the last position", BlockBytes(CT_STAGE_LZ, {E}, {'a', E}), 8, CT_ERR_LZ_CUT},
      {"LZ escape and distance only", BlockBytes(CT_STAGE_LZ, {E}, {'a', E, 1}), 8, CT_ERR_LZ_CUT},
      {"LZ output beyond decodedSize", BlockBytes(CT_STAGE_LZ, {E}, {'a', E, 1, 9}), 8, CT_ERR_PLAIN_OUTPUT_FULL},
      {"runs beyond decodedSize", BlockBytes(CT_STAGE_RUNS, {R}, {'a', R, 5}), 5, CT_ERR_RUNS_OUTPUT_FULL},
      {"run-length escape in the last position", BlockBytes(CT_STAGE_RUNS, {R}, {'a', R}), 8, CT_ERR_RUNS_CUT},
      {"plain data beyond decodedSize", {0x00, 'a', 'b'}, 1, CT_ERR_PLAIN_OUTPUT_FULL},
      {"an empty block", {}, 8, CT_ERR_BLOCK_CUT},
      {"a flag without its run-length escape", {CT_STAGE_RUNS}, 8, CT_ERR_BLOCK_CUT},
      {"a flag without its LZ escape", {CT_STAGE_RUNS | CT_STAGE_LZ, R}, 8, CT_ERR_BLOCK_CUT},
      {"a negative decodedSize", BlockBytes(CT_STAGE_LZ, {E}, {'a'}), -1, CT_ERR_BAD_SIZE},
      {"a decodedSize too large for the buffers", BlockBytes(CT_STAGE_PREFIX, {}, {0, 0, 1, 'x'}), INT32_MAX,
       CT_ERR_BAD_SIZE},
      {"a prefix stage error", BlockBytes(CT_STAGE_PREFIX, {}, {0x12, 0x03}), 8, CT_ERR_START_BEYOND},
  };
  for (const Case& c : cases) {
    // How some cases fail. 'a' E 1 255 is 256 bytes of LZ output, the whole buffer of 0 + 256, so
    // the next copy or literal overflows it. 'a' E 1 9 gives 10 bytes, within 8 + 256 but more
    // than the plain copy may put into 8. 'a' R 5 gives 6 bytes for 5. With INT32_MAX there is no
    // room to add the buffer's slack, so it fails before the prefix stage runs.
    const Result result = Decode(c.block, c.decodedSize);
    EXPECT_EQ(result.returned, 0) << c.what;
    EXPECT_EQ(result.reports, std::vector<std::string>{ErrorText(c.code)}) << c.what;
    // Whatever the stage, an error leaves every byte of the room untouched, including the 4096
    // bytes given for INT32_MAX.
    EXPECT_EQ(result.output, std::string(result.output.size(), kUntouched)) << c.what;
  }
}

TEST(DecodeBlock, LzMayFillItsBufferOfDecodedSizePlus256) {
  // a b, then R 0 (nothing, for the run-length stage) 132 times: 266 bytes of LZ output for 2 bytes.
  const uint8_t R = 0x90, E = 0xFE;
  // LZ output: a b R 0 (4 bytes), then 255 and 7 bytes copied from 2 back, which repeat R 0. That
  // makes 266 = 10 + 256 bytes, exactly the LZ buffer; the run-length stage drops every R 0,
  // leaving ab.
  const Bytes full{'a', 'b', R, 0, E, 2, 255, E, 2, 7};
  const Result result = Decode(BlockBytes(CT_STAGE_RUNS | CT_STAGE_LZ, {R, E}, full), 10);
  EXPECT_EQ(result.returned, 2);
  EXPECT_EQ(result.output.substr(0, 2), "ab");
  // A count of 8 makes 267 bytes, one past the buffer.
  const Bytes oneMore{'a', 'b', R, 0, E, 2, 255, E, 2, 8};
  EXPECT_EQ(Decode(BlockBytes(CT_STAGE_RUNS | CT_STAGE_LZ, {R, E}, oneMore), 10).reports,
            std::vector<std::string>{ErrorText(CT_ERR_LZ_OUTPUT_FULL)});
}

}  // namespace

namespace {

// The LZ copy stage exactly as its rules read, a byte at a time: the reference for the word-at-a-time
// decoder, on long streams with errors anywhere.
std::pair<Bytes, int32_t> ReferenceLz(uint8_t escape, const Bytes& input, int32_t capacity) {
  // Follows LzTokenExact's checks in the same order, so the error code matches too: the room check
  // comes before each literal, an escape without two bytes after it is cut, and distance is
  // checked before count.
  Bytes out;
  for (size_t i = 0; i < input.size();) {
    if (input[i] != escape || (i + 1 < input.size() && input[i + 1] == escape)) {
      if (static_cast<int32_t>(out.size()) >= capacity) return {{}, CT_ERR_LZ_OUTPUT_FULL};
      out.push_back(input[i]);
      i += input[i] == escape ? 2 : 1;
      continue;
    }
    if (i + 2 >= input.size()) return {{}, CT_ERR_LZ_CUT};
    const size_t distance = input[i + 1], count = input[i + 2];
    i += 3;
    if (distance > out.size()) return {{}, CT_ERR_LZ_DISTANCE};
    if (static_cast<int32_t>(count) > capacity - static_cast<int32_t>(out.size())) return {{}, CT_ERR_LZ_OUTPUT_FULL};
    // Distance 0 appends zeros; otherwise each byte is read after the one before it was pushed, so
    // a count beyond the distance repeats the pattern.
    for (size_t k = 0; k < count; ++k) out.push_back(distance == 0 ? 0 : out[out.size() - distance]);
  }
  return {out, 0};
}

TEST(DecodeLz, LongStreamsAgreeWithTheByteByByteRules) {
  std::mt19937 random(5);
  for (int round = 0; round < 500; ++round) {
    // A quarter of the rounds take escape 0. The rest take a random byte, which may fall among the
    // literals a to h and turn some of them into tokens.
    const uint8_t escape = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
    Bytes input;
    const size_t tokens = random() % 3000;
    for (size_t t = 0; t < tokens; ++t) {
      switch (random() % 6) {
        case 0:  // a copy, sometimes from too far back
          // Every seventh round allows distances up to 255, so copies from beyond the output are
          // common; otherwise distances stay below 40.
          input.insert(input.end(), {escape, static_cast<uint8_t>(random() % (round % 7 == 0 ? 256 : 40)),
                                     static_cast<uint8_t>(random() % 60)});
          break;
        case 1:
          input.insert(input.end(), {escape, escape});
          break;
        default:
          for (unsigned n = random() % 20; n > 0; --n) input.push_back(static_cast<uint8_t>(random() % 8 + 'a'));
      }
    }
    if (round % 5 == 1 && !input.empty()) input.resize(random() % input.size());  // cut anywhere
    // Every third round takes a capacity below 20000, often less than the output, so the
    // output-full error comes up. Otherwise it takes 1 MiB, room for the chunked path. The output
    // vector is exactly capacity bytes.
    const int32_t capacity = round % 3 == 0 ? static_cast<int32_t>(random() % 20000) : 1 << 20;
    const auto [expected, code] = ReferenceLz(escape, input, capacity);
    Bytes output(static_cast<size_t>(capacity));
    int32_t length = 0;
    const int32_t actualCode =
        DecodeLz(escape, input.data(), static_cast<int32_t>(input.size()), output.data(), &length, capacity);
    ASSERT_EQ(actualCode, code) << "round " << round;
    // On an error only the code is compared, since what DecodeLz wrote then is not to be used.
    if (code == 0) {
      ASSERT_EQ(Bytes(output.begin(), output.begin() + length), expected) << "round " << round;
    }
  }
}

}  // namespace

namespace {

// The run-length stage exactly as its rules read, a byte at a time.
std::pair<Bytes, int32_t> ReferenceRuns(uint8_t escape, const Bytes& input, int32_t capacity) {
  // Capacity is checked once, on the whole output, matching DecodeRuns, which measures before it
  // writes; a cut token returns first, whatever the length.
  Bytes out;
  uint8_t previous = 0;
  for (size_t i = 0; i < input.size();) {
    if (input[i] != escape) {
      previous = input[i++];
      out.push_back(previous);
      continue;
    }
    if (i + 1 >= input.size()) return {{}, CT_ERR_RUNS_CUT};
    const uint8_t n = input[i + 1];
    i += 2;
    if (n == escape) {
      previous = escape;
      out.push_back(escape);
    } else {
      // n == 0 inserts nothing, so R 0 needs no case of its own.
      out.insert(out.end(), n, previous);
    }
  }
  if (static_cast<int64_t>(out.size()) > capacity) return {{}, CT_ERR_RUNS_OUTPUT_FULL};
  return {out, 0};
}

TEST(DecodeRuns, LongStreamsAgreeWithTheByteByByteRules) {
  // Literal spans of every length around the word size, runs short and long, escaped escapes, cut
  // tokens and outputs one byte too long, into an exact-size buffer the sanitizers watch.
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    const uint8_t escape = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
    Bytes input;
    for (size_t tokens = random() % 2000; tokens > 0; --tokens) {
      switch (random() % 5) {
        case 0:
          input.insert(input.end(), {escape, static_cast<uint8_t>(random() % 3 == 0 ? random() % 20 : random())});
          break;
        case 1:
          input.insert(input.end(), {escape, escape});
          break;
        default:
          for (unsigned n = random() % 20; n > 0; --n) {
            const uint8_t b = static_cast<uint8_t>(random() % 8 + 'a');
            // A literal equal to the escape becomes z, outside a to h, so every literal span stays
            // literal.
            input.push_back(b == escape ? 'z' : b);
          }
      }
    }
    if (round % 5 == 1 && !input.empty()) input.resize(random() % input.size());  // cut anywhere
    const auto [full, fullCode] = ReferenceRuns(escape, input, INT32_MAX);
    // In a third of the rounds the capacity is strictly below the full output, which forces the
    // output-full error unless a cut token comes first; otherwise it is exact.
    const int32_t capacity = round % 3 == 0 && !full.empty() ? static_cast<int32_t>(random() % full.size())
                                                            : static_cast<int32_t>(full.size());
    const auto [expected, code] = ReferenceRuns(escape, input, capacity);
    Bytes output(static_cast<size_t>(capacity), kUntouched);
    int32_t length = -1;
    const int32_t actualCode =
        DecodeRuns(escape, input.data(), static_cast<int32_t>(input.size()), output.data(), capacity, &length);
    ASSERT_EQ(actualCode, code) << "round " << round;
    if (code == 0) {
      ASSERT_EQ(output, expected) << "round " << round;
    } else {
      ASSERT_EQ(output, Bytes(static_cast<size_t>(capacity), kUntouched)) << "an error writes nothing, round " << round;
    }
  }
}

TEST(DecodeBlock, ThreeStageBlocksAgreeWithTheRules) {
  // Run-length data of every kind, damaged or not, carried by an LZ stage of literals and a prefix stage
  // into blocks of all three stages, long enough for the decoder's own paths for such blocks. Each block
  // is also decoded in stage buffers kept from round to round, of every size, left as the last round
  // (good or damaged) left them.
  BlockStageBuffers kept;
  std::mt19937 random(13);
  Bytes table(256);
  // The identity table: every byte value is a symbol, so the prefix stage can carry any LZ byte.
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  for (int round = 0; round < 40; ++round) {
    const uint8_t runsEscape = static_cast<uint8_t>(random());
    const uint8_t lzEscape = static_cast<uint8_t>(random());
    Bytes runs;
    while (runs.size() < 30000) {
      switch (random() % 6) {
        case 0:
          runs.insert(runs.end(), {runsEscape, static_cast<uint8_t>(random())});
          break;
        case 1:
          runs.insert(runs.end(), {runsEscape, runsEscape});
          break;
        default:
          for (unsigned n = random() % 40; n > 0; --n) {
            const uint8_t b = static_cast<uint8_t>(random() % 32 + 'a');
            runs.push_back(b == runsEscape ? 'A' : b);
          }
      }
    }
    // The last byte becomes the run-length escape; the reference decides whether that cuts a
    // token, since it may instead complete an R R pair.
    if (round % 4 == 1) runs.back() = runsEscape;  // cut
    Bytes lz;
    // Each LZ-escape byte is doubled, so the LZ stage yields the run-length data byte for byte.
    for (uint8_t b : runs) {
      lz.push_back(b);
      if (b == lzEscape) lz.push_back(lzEscape);
    }
    const auto [full, fullCode] = ReferenceRuns(runsEscape, runs, INT32_MAX);
    // Outside the halved rounds, decodedSize covers both the run-length output and the LZ stage's
    // input, because the prefix stage's output must also fit decodedSize. Every fourth round
    // halves it to force the output-full error.
    const int32_t decodedSize = round % 4 == 2 ? static_cast<int32_t>(full.size() / 2)
                                               : static_cast<int32_t>(std::max(full.size(), lz.size()));
    const auto [expected, code] = ReferenceRuns(runsEscape, runs, decodedSize);
    // Flag 0x70 names all three stages; the run-length escape precedes the LZ escape.
    Bytes block = {0x70, runsEscape, lzEscape};
    const Bytes prefix = EncodePrefixStage(4, 5, 6, table, lz);
    block.insert(block.end(), prefix.begin(), prefix.end());

    ReportRecorder recorder(kReportArchive);
    Bytes dst(static_cast<size_t>(decodedSize), kUntouched);
    const int32_t returned = DecodeBlock(block.data(), static_cast<int32_t>(block.size()), dst.data(), decodedSize);
    Bytes keptDst(static_cast<size_t>(decodedSize), kUntouched);
    int32_t keptWritten = -1;
    const int32_t keptCode = DecodeBlockQuietly(block.data(), static_cast<int32_t>(block.size()), keptDst.data(),
                                                decodedSize, &keptWritten, &kept);
    EXPECT_EQ(keptCode, code) << "round " << round;
    // Both ways must leave the same destination, which on an error means all of it untouched.
    EXPECT_EQ(keptDst, dst) << "round " << round;
    if (code == 0) {
      EXPECT_EQ(keptWritten, returned) << "round " << round;
      ASSERT_EQ(returned, static_cast<int32_t>(expected.size())) << "round " << round;
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), dst.begin())) << "round " << round;
      ASSERT_TRUE(recorder.reports.empty()) << "round " << round;
    } else {
      ASSERT_EQ(returned, 0) << "round " << round;
      ASSERT_EQ(recorder.reports, std::vector<std::string>{ErrorText(code)}) << "round " << round;
      ASSERT_EQ(dst, Bytes(static_cast<size_t>(decodedSize), kUntouched)) << "nothing written, round " << round;
    }
  }
}

}  // namespace
