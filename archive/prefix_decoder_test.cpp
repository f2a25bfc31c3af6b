/*
 * Tests DecodePrefix, the prefix-code stage, against its rules. Decode runs it on exact-size
 * copies of input and output and reports either the bytes written or the error, never both.
 * Hand-built stages pin down the worked example, each error, the end rules and table positions,
 * and EncodePrefixStage round trips cover every width. ReferenceDecode restates the rules one bit
 * at a time, and the last two tests require the decoder to match it on long, damaged, cut or
 * cramped streams, the last with a scratch buffer so that long data takes the two-halves path.
 */
#include "archive/prefix_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "archive/compress_error.h"
#include "archive/testing/archive_builder.h"

namespace {

using testing_archive::BitBytes;
using testing_archive::Bytes;
using testing_archive::EncodePrefixStage;
using testing_archive::PrefixStage;
using testing_archive::ToBytes;

// The result of one decode: text is empty whenever error is set, so a test checks one or the
// other.
struct Outcome {
  std::string text;  // the bytes written
  int32_t error;     // 0 when there was none
};

// Decodes into an exact-size heap buffer, so a write past the capacity is caught by the sanitizers;
// with a scratch buffer, long data is decoded as two halves side by side.
Outcome Decode(const Bytes& input, int32_t capacity = 4096, bool scratch = false) {
  Bytes exactInput = input;  // exact size: a read past the input is caught too
  // A negative capacity gets an empty buffer instead of a negative vector size, while DecodePrefix
  // still receives the value as passed.
  std::vector<uint8_t> output(static_cast<size_t>(capacity > 0 ? capacity : 0));
  // The scratch buffer matches the output in size, the least DecodeAll accepts.
  std::vector<uint8_t> scratchBuffer(scratch ? output.size() : 0);
  int32_t written = 0;
  const int32_t error =
      DecodePrefix(exactInput.data(), static_cast<int32_t>(exactInput.size()), output.data(), capacity, &written,
                   scratch ? scratchBuffer.data() : nullptr, static_cast<int32_t>(scratchBuffer.size()));
  // Output written before an error is dropped, as ReferenceDecode also does, so no test depends on
  // how far a failing decode got.
  if (error) return {"", error};
  return {std::string(output.begin(), output.begin() + written), 0};
}

const Bytes kAbcdefgh = ToBytes("abcdefgh");

TEST(DecodePrefix, WorkedExampleGivesAbh) {
  // Widths 1, 2, 3 (class 3 is always 8), table "abcdefgh", data 1011 0010 0100 0000. Bits 1 0 are
  // class 0 index 0, 'a'; 1 1 give 'b'; 0 0 1 opens class 2 at base 2 + 4 = 6, and index 001 is
  // position 7, 'h'. The six zeros left lie in the last byte and end the data. Three header bytes,
  // eight table bytes and two data bytes make 13.
  const Bytes input = PrefixStage(1, 2, 3, kAbcdefgh, {0xB2, 0x40});
  ASSERT_EQ(input.size(), 13u);
  EXPECT_EQ(Decode(input).text, "abh");
  EXPECT_EQ(Decode(input).error, 0);
  EXPECT_EQ(Decode(input, 3).text, "abh");
  EXPECT_EQ(Decode(input, 2).error, CT_ERR_OUTPUT_FULL) << "h is one symbol too many";
  // Capacity 0 fails on the first symbol, since room is checked before each symbol is stored.
  EXPECT_EQ(Decode(input, 0).error, CT_ERR_OUTPUT_FULL);
}

// As ReferenceDecode reads the header: class 0 width in the high nibble of byte 0, class 1 width
// in its low nibble, class 2 width in byte 1, the table count in byte 2. In the last case, widths
// 8, 0, 0 put class 3 at base 256 + 1 + 1 = 258, so index 255 asks for position 513.
TEST(DecodePrefix, ErrorsOfMalformedStages) {
  struct Case {
    const char* what;
    Bytes input;
    int32_t error;
  } const cases[] = {
      {"four 0 bits in a byte that is not the last", PrefixStage(1, 2, 3, kAbcdefgh, {0x00, 0xFF}), CT_ERR_CLASS},
      {"header claims more table bytes than there are", {0x12, 0x03, 0x08, 'a', 'b'}, CT_ERR_START_BEYOND},
      {"fewer than three header bytes", {0x12, 0x03}, CT_ERR_START_BEYOND},
      {"no input at all", {}, CT_ERR_START_BEYOND},
      {"index of a class 2 code runs past the data", PrefixStage(1, 2, 3, kAbcdefgh, {0xA3}), CT_ERR_INDEX_BEYOND},
      {"class 0 width above 8", PrefixStage(9, 0, 0, {'x'}, {0xFF}), CT_ERR_WIDTH},
      {"class 1 width above 8", PrefixStage(0, 15, 0, {'x'}, {0xFF}), CT_ERR_WIDTH},
      {"class 2 width above 8, even unused", PrefixStage(0, 0, 200, {'x'}, {0xFF}), CT_ERR_WIDTH},
      {"class 3 code beyond position 255", PrefixStage(8, 0, 0, {'x'}, BitBytes("0001 1111 1111 0000 0000")),
       CT_ERR_TABLE_POSITION},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input).error, c.error) << c.what;
}

// Under widths 0, 0, 0 every 1 bit is a whole code for 'x'. A code whose closing 1 is the very
// last data bit yields nothing, so 0xFF gives seven symbols, while 0xFF 0x00 gives eight: the
// eighth 1 is no longer last and the zeros of the final byte end the data.
TEST(DecodePrefix, EndRules) {
  struct Case {
    const char* what;
    Bytes input;
    std::string expected;
  } const cases[] = {
      {"a closing 1 in the very last bit yields nothing", PrefixStage(0, 0, 0, {'x'}, {0xFF}), "xxxxxxx"},
      {"the header alone", PrefixStage(1, 2, 3, kAbcdefgh, {}), ""},
      {"one fill bit", PrefixStage(0, 0, 0, {'x'}, BitBytes("1111 1110")), "xxxxxxx"},
      {"four fill bits", PrefixStage(1, 2, 3, kAbcdefgh, BitBytes("1011")), "ab"},
      {"six fill bits", PrefixStage(1, 2, 3, kAbcdefgh, BitBytes("10")), "a"},
      {"seven fill bits", PrefixStage(0, 0, 0, {'x'}, BitBytes("1")), "x"},
      {"a zero byte keeps a closing 1 in the last bit of the byte before",
       PrefixStage(0, 0, 0, {'x'}, {0xFF, 0x00}), "xxxxxxxx"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Decode(c.input);
    EXPECT_EQ(outcome.error, 0) << c.what;
    EXPECT_EQ(outcome.text, c.expected) << c.what;
  }
}

TEST(DecodePrefix, TablePositions) {
  // Class 3 (width 8) starts after classes of 1, 1 and 1 positions: base 3.
  const Bytes table{'p', 'q', 'r', 's'};
  EXPECT_EQ(Decode(PrefixStage(0, 0, 0, table, BitBytes("0001 0000 0000"))).text, "s");
  // Index 1 is position 4, just past the four-entry table.
  EXPECT_EQ(Decode(PrefixStage(0, 0, 0, table, BitBytes("0001 0000 0001"))).text, std::string(1, '\0'))
      << "a position between n and 255 holds 0";
  // Index 1111 1100 is 252, plus base 3 makes 255.
  EXPECT_EQ(Decode(PrefixStage(0, 0, 0, table, BitBytes("0001 1111 1100"))).text, std::string(1, '\0'))
      << "position 255 is the last one of the table";

  Bytes full(256);
  for (int i = 0; i < 256; ++i) full[i] = static_cast<uint8_t>(255 - i);
  // With class 0 of width 8, 1 0000 0000 picks position 0 and 1 1111 1111 position 255; the
  // reversed table turns them into 0xFF and 0x00.
  const Bytes input = PrefixStage(8, 0, 0, full, BitBytes("1 0000 0000 1 1111 1111"));
  ASSERT_EQ(input[2], 0) << "a count of 256 is stored as 0";
  EXPECT_EQ(Decode(input).text, std::string({'\xFF', '\x00'}));
}

TEST(DecodePrefix, IndexesAcrossByteBoundaries) {
  // Every width from 1 to 8, at every bit position: encode with the test writer, decode back.
  Bytes table(256);
  // Multiplying by 7, an odd number, keeps all 256 values distinct, so a wrong index shows as a
  // wrong byte.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i * 7 + 3);
  // Width 0 is included: each code is then the closing 1 alone.
  for (int width = 0; width <= 8; ++width) {
    Bytes symbols;
    for (int shift = 0; shift < 16; ++shift)
      for (int p = 0; p < (1 << width); p += width > 3 ? 5 : 1) symbols.push_back(table[p]);
    const Bytes input = EncodePrefixStage(width, 0, 0, Bytes(table.begin(), table.begin() + (1 << width)), symbols);
    const Outcome outcome = Decode(input);
    EXPECT_EQ(outcome.error, 0) << "width " << width;
    EXPECT_EQ(outcome.text, std::string(symbols.begin(), symbols.end())) << "width " << width;
  }
}

TEST(DecodePrefix, RandomStreamsRoundTrip) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    int widths[3];
    for (int& w : widths) w = static_cast<int>(random() % 9);
    const int n = 1 + static_cast<int>(random() % 256);  // class 3 alone reaches every position
    Bytes table(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) table[i] = static_cast<uint8_t>(i);  // distinct values
    Bytes symbols(random() % 200);
    for (uint8_t& s : symbols) s = table[random() % static_cast<unsigned>(n)];
    const Bytes input = EncodePrefixStage(widths[0], widths[1], widths[2], table, symbols);
    const Outcome outcome = Decode(input);
    ASSERT_EQ(outcome.error, 0) << "round " << round;
    ASSERT_EQ(outcome.text, std::string(symbols.begin(), symbols.end())) << "round " << round;
  }
}

}  // namespace

namespace {

// The stage exactly as its rules read, one bit at a time: the reference for the table-driven decoder
// on long inputs, whatever bytes they hold.
Outcome ReferenceDecode(const Bytes& input, int32_t capacity) {
  const int32_t length = static_cast<int32_t>(input.size());
  // Fewer than three bytes cannot hold the header and fails as a symbol starting beyond the data.
  if (length < 3) return {"", CT_ERR_START_BEYOND};
  const int widths[4] = {input[0] >> 4, input[0] & 15, input[1], 8};
  for (int w : widths)
    if (w > 8) return {"", CT_ERR_WIDTH};
  const int n = input[2] == 0 ? 256 : input[2];
  // Negative when the header claims more table bytes than the input holds; the first start check
  // then fails, as byte 0 is above it.
  const int32_t dataLength = length - 3 - n;
  std::string out;
  int32_t byte = 0;
  int bit = 0;
  auto readBit = [&] { return (input[3 + n + byte] >> (7 - bit)) & 1; };
  for (;;) {
    // The index loop stops byte at dataLength, so a start beyond the data only comes from a
    // negative length; a start exactly at the end finishes cleanly.
    if (byte > dataLength) return {"", CT_ERR_START_BEYOND};
    if (byte == dataLength) return {out, 0};
    // k counts the zero bits, which select the class; base sums the 2^width positions of each
    // class skipped, so widths 1, 2, 3 put class 2 at base 6.
    int k = 0, base = 0, b;
    do {
      b = readBit();
      if (b == 0) {
        base += 1 << widths[k];
        // A fourth zero is fill when it lies in the last byte, ending the data, and a malformed
        // class anywhere earlier.
        if (++k == 4) {
          if (byte + 1 >= dataLength) return {out, 0};
          return {"", CT_ERR_CLASS};
        }
      }
      if (++bit == 8) {
        bit = 0;
        // Running out inside or right after a prefix ends the data with no symbol, even once the
        // closing 1 is read.
        if (++byte == dataLength) return {out, 0};
      }
    } while (b == 0);
    int index = 0;
    for (int i = 0; i < widths[k]; ++i) {
      // Index bits, unlike prefix bits, may not run out; width 0 reads none and so never fails
      // here.
      if (byte >= dataLength) return {"", CT_ERR_INDEX_BEYOND};
      index = index << 1 | readBit();
      if (++bit == 8) {
        bit = 0;
        ++byte;
      }
    }
    if (base + index >= 256) return {"", CT_ERR_TABLE_POSITION};
    // Room is checked per symbol, so the symbol one past capacity fails the whole decode.
    if (static_cast<int32_t>(out.size()) >= capacity) return {"", CT_ERR_OUTPUT_FULL};
    // Positions from the table count up to 255 decode to 0.
    out.push_back(static_cast<char>(base + index < n ? input[3 + base + index] : 0));
  }
}

TEST(DecodePrefix, LongInputsAgreeWithTheBitByBitRules) {
  // Long valid streams, then the same streams damaged: bits flipped, cut short, or capacity too small,
  // so that both decoders meet every end rule and error deep inside the data.
  std::mt19937 random(11);
  // Counts undamaged rounds that decode without error; a quarter of 600 is 150.
  int clean = 0;
  for (int round = 0; round < 600; ++round) {
    const int widths[3] = {static_cast<int>(random() % 9), static_cast<int>(random() % 9),
                           static_cast<int>(random() % 9)};
    Bytes table(1 + random() % 256);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
    Bytes symbols(random() % 12000);
    // Positions cluster below 16 with a sparser tail up to 204, clamped to the table's last entry.
    for (uint8_t& s : symbols) s = table[std::min<size_t>(random() % 16 + random() % 4 * (random() % 64), table.size() - 1)];
    Bytes input = EncodePrefixStage(widths[0], widths[1], widths[2], table, symbols);
    const size_t header = 3 + table.size();
    int32_t capacity = 1 << 20;
    // round % 4 picks the damage: 0 none, 1 one to three flipped data bits, 2 the data cut to a
    // shorter random length, 3 a capacity below the symbol count.
    switch (round % 4) {
      case 1:
        for (int flips = 1 + random() % 3; flips > 0 && input.size() > header; --flips)
          input[header + random() % (input.size() - header)] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
      case 2:
        input.resize(header + (input.size() > header ? random() % (input.size() - header) : 0));
        break;
      case 3:
        capacity = static_cast<int32_t>(symbols.size() > 0 ? random() % symbols.size() : 0);
        break;
    }
    const Outcome expected = ReferenceDecode(input, capacity);
    const Outcome actual = Decode(input, capacity);
    ASSERT_EQ(actual.error, expected.error) << "round " << round;
    if (expected.error == 0) {
      ASSERT_EQ(actual.text, expected.text) << "round " << round;
      clean += round % 4 == 0;
    }
  }
  EXPECT_EQ(clean, 150) << "every undamaged stream decodes";
}

TEST(DecodePrefix, LongDataInTwoHalvesAgreesWithTheBitByBitRules) {
  // Data long enough for the two halves, where the second starts on a code found by the parses from
  // 12 bits, damaged anywhere (the middle included), cut, or given too little room; also codes of one
  // length, from which parses at other bits may never fall in step.
  std::mt19937 random(17);
  for (int round = 0; round < 120; ++round) {
    // Every sixth round uses widths 8, 0, 0 and a full table: every position drawn is below 205,
    // so every symbol is a 9-bit class 0 code.
    const bool oneLength = round % 6 == 5;
    const int widths[3] = {oneLength ? 8 : static_cast<int>(random() % 9), oneLength ? 0 : static_cast<int>(random() % 9),
                           oneLength ? 0 : static_cast<int>(random() % 9)};
    Bytes table(oneLength ? 256 : 1 + random() % 256);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
    Bytes symbols(30000 + random() % 50000);
    for (uint8_t& s : symbols) s = table[std::min<size_t>(random() % 16 + random() % 4 * (random() % 64), table.size() - 1)];
    Bytes input = EncodePrefixStage(widths[0], widths[1], widths[2], table, symbols);
    const size_t header = 3 + table.size();
    // The capacity exceeds the symbol count, so only the capacity rounds can run out of room.
    int32_t capacity = static_cast<int32_t>(symbols.size()) + 300;
    switch (round % 4) {
      case 1:
        for (int flips = 1 + random() % 3; flips > 0; --flips) {
          // Every other flip round aims within a few bytes of the data's middle, where the two
          // halves meet; the rest flip anywhere after the header.
          const size_t at = round % 8 == 1 ? (input.size() + header) / 2 + random() % 16 - 8
                                           : header + random() % (input.size() - header);
          input[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        break;
      case 2:
        input.resize(header + random() % (input.size() - header));
        break;
      case 3:
        // Ranges from half to one and a half times the symbol count, so it may or may not suffice.
        capacity = static_cast<int32_t>(symbols.size() / 2 + random() % symbols.size());
        break;
    }
    const Outcome expected = ReferenceDecode(input, capacity);
    const Outcome actual = Decode(input, capacity, true);
    ASSERT_EQ(actual.error, expected.error) << "round " << round;
    // Texts are compared even on error, both being empty then.
    ASSERT_EQ(actual.text, expected.text) << "round " << round;
  }
}

}  // namespace
