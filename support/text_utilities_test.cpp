/*
 * Tests the text helpers with tables of cases, checking return values, buffer contents and that
 * nothing is written or read beyond stated bounds. Heap copies made by Exact let sanitizers catch
 * reads past a terminator, and buffers pre-filled with a marker reveal writes past a bound.
 */
#include "support/text_utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A heap copy of exactly the text's bytes and terminator, so a read past the terminator is an
// out-of-bounds read that the sanitizers of the host build report.
std::unique_ptr<char[]> Exact(const char* text) {
  const size_t bytes = std::strlen(text) + 1;
  auto copy = std::make_unique<char[]>(bytes);
  std::memcpy(copy.get(), text, bytes);
  return copy;
}

TEST(TextLen, CountsBytesBeforeTheTerminator) {
  EXPECT_EQ(TextLen(nullptr), 0);
  EXPECT_EQ(TextLen(""), 0);
  EXPECT_EQ(TextLen("Install="), 8);
  EXPECT_EQ(TextLen("\xE9t\xE9"), 3);
}

TEST(TextCat, AppendsAndReturnsTheNewLength) {
  char buffer[16] = "tmp";
  EXPECT_EQ(TextCat(buffer, "_kel"), 7);
  EXPECT_STREQ(buffer, "tmp_kel");
  EXPECT_EQ(TextCat(buffer, ""), 7);
  EXPECT_EQ(TextCat(nullptr, "x"), 0);
  EXPECT_EQ(TextCat(buffer, nullptr), 0);
  EXPECT_STREQ(buffer, "tmp_kel");
}

TEST(TextCopy, CutsToSizeMinusOneAndTerminates) {
  char buffer[8];
  std::memset(buffer, 'z', sizeof buffer);
  // Size 5 stores four bytes, terminates at index 4 and leaves index 5 untouched.
  EXPECT_EQ(TextCopy(buffer, "0123456789", 5), 4);
  EXPECT_STREQ(buffer, "0123");
  EXPECT_EQ(buffer[5], 'z') << "nothing is written past the bound";

  EXPECT_EQ(TextCopy(buffer, "ab", 5), 2);
  EXPECT_STREQ(buffer, "ab");
  // Size 1 has room only for the terminator, so the buffer becomes empty and 0 is returned.
  EXPECT_EQ(TextCopy(buffer, "abc", 1), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(TextCopy, NullPointersWriteNothing) {
  char buffer[8] = "keep";
  int position = 2;
  EXPECT_EQ(TextCopy(buffer, nullptr, 8), 0);
  // A null source returns 0 even with a position of 2, and leaves the position as it was.
  EXPECT_EQ(TextCopy(buffer, nullptr, 8, &position), 0);
  EXPECT_EQ(TextCopy(nullptr, "x", 8), 0);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(position, 2);
}

TEST(TextCopy, RunningPositionAppendsWithinOneBound) {
  char buffer[10];
  int position = 0;
  EXPECT_EQ(TextCopy(buffer, "C:\\TEMP\\", 10, &position), 8);
  // The second copy starts at 8 and can store one byte before index 9, the last index that a size
  // of 10 leaves for text.
  EXPECT_EQ(TextCopy(buffer, "tmp_kel", 10, &position), 9);
  EXPECT_EQ(position, 9);
  EXPECT_STREQ(buffer, "C:\\TEMP\\t");
  EXPECT_EQ(TextCopy(buffer, "more", 10, &position), 9) << "a full buffer stays full";
  EXPECT_STREQ(buffer, "C:\\TEMP\\t");
}

TEST(TextCopy, SizesAndPositionsOutsideTheBufferWriteNothing) {
  char buffer[4] = {'a', 'b', 'c', 0};
  EXPECT_EQ(TextCopy(buffer, "xyz", 0), 0);
  EXPECT_EQ(TextCopy(buffer, "xyz", -3), 0);
  int position = 4;
  EXPECT_EQ(TextCopy(buffer, "xyz", 4, &position), 4);
  position = -1;
  EXPECT_EQ(TextCopy(buffer, "xyz", 4, &position), -1);
  EXPECT_EQ(position, -1);
  EXPECT_STREQ(buffer, "abc");
}

TEST(TextEqualN, ComparesExactlyNBytes) {
  struct Case {
    int n;
    const char* first;
    const char* second;
    int expected;
  } const cases[] = {
      {0, "abc", "xyz", 1},
      {-1, "abc", "xyz", 1},
      {3, "abc", "abd", 0},
      {2, "abc", "abd", 1},
      {9, "AutoInst_Setup.exe", "AutoInst_", 1},
      {9, "autoinst_Setup.exe", "AutoInst_", 0},
      {9, "AutoInst", "AutoInst_", 0},
      {4, "abc", "abc", 1},  // the terminators are compared like any byte
  };
  // The last case compares four bytes, terminators included, so equal three-letter texts still
  // match.
  for (const Case& c : cases)
    EXPECT_EQ(TextEqualN(c.n, c.first, c.second), c.expected) << c.n << " " << c.first << " " << c.second;
  EXPECT_EQ(TextEqualN(1, nullptr, "a"), 0);
}

TEST(TextEqualN, ShortTextIsNotReadPastItsTerminator) {
  for (const char* name : {"", "A", "Auto", "AutoInst"}) {
    // Each text shorter than the nine-byte key differs at or before its terminator, so the
    // comparison stops inside each exact-size copy.
    auto exact = Exact(name);
    EXPECT_EQ(TextEqualN(9, exact.get(), "AutoInst_"), 0) << name;
  }
}

TEST(TextFind, FindsTheFirstOccurrence) {
  struct Case {
    const char* text;
    const char* key;
    bool exact;
    int expected;
  } const cases[] = {
      {"abcabc", "abc", true, 1},
      {"abcabc", "c", true, 3},
      {"abcabc", "bc", true, 2},
      {"abc", "abcd", true, 0},
      {"abc", "", true, 1},
      {"", "", true, 1},
      {"", "a", false, 0},
      {"abc", "x", false, 0},
      {"SETUP.IST", ".ist", false, 6},
      {"AutoInst_Go.Exe", ".exe", false, 12},
      {"prog AUTO=1", "auto=1", true, 0},
      {"prog auto=1", "auto=1", true, 6},
      {"prog AUTO=1", "auto=1", false, 6},
      {"CAF\x82", "cafe", false, 1},       // OEM e acute folds to E
      {"CAF\xE9", "cafe", false, 0},       // Windows ANSI e acute does not
      {"\x87" "a\xA4", "CAN", false, 1},   // c cedilla, n tilde
      {"x\x91y", "x\x92y", false, 0},      // unchanged positions stay distinct
  };
  // Cases cover the first of repeated matches, empty keys (found at 1, even in an empty text), and
  // the folding of ASCII case and OEM accents, while Windows ANSI accents and unlisted OEM bytes
  // stay distinct.
  for (const Case& c : cases)
    EXPECT_EQ(TextFind(c.text, c.key, c.exact, 0), c.expected) << c.text << " / " << c.key;
}

TEST(TextFind, LengthMakesTheTextAByteArea) {
  const char area[] = {'a', 'b', 0, 'c', 'd', 'X'};
  // With length 5 the embedded zero is an ordinary byte, so "cd" is found at 4, while 'X' at index
  // 5 lies outside the area; length 6 takes it in, so "dX" matches at 5.
  EXPECT_EQ(TextFind(area, "cd", true, 5), 4);
  EXPECT_EQ(TextFind(area, "cd", true, 0), 0) << "without a length the terminator ends the text";
  EXPECT_EQ(TextFind(area, "X", true, 5), 0) << "nothing past the length is read";
  EXPECT_EQ(TextFind(area, "dX", true, 6), 5);
}

TEST(TextFind, NullTextOrKeyIsNeverFound) {
  EXPECT_EQ(TextFind(nullptr, "a", false, 0), 0);
  EXPECT_EQ(TextFind(nullptr, "", false, 0), 0);
  EXPECT_EQ(TextFind("abc", nullptr, false, 0), 0);
}

TEST(FoldTable, FoldsAsciiLowerCaseAndOemAccentsOnly) {
  for (int c = 'a'; c <= 'z'; ++c) EXPECT_EQ(kFoldTable[c], c - 32);
  const struct {
    unsigned char code, letter;
  } oem[] = {{0x80, 'C'}, {0x81, 'U'}, {0x82, 'E'}, {0x85, 'A'}, {0x87, 'C'}, {0x8A, 'E'}, {0x8D, 'I'},
             {0x8F, 'A'}, {0x90, 'E'}, {0x93, 'O'}, {0x98, 'Y'}, {0x9A, 'U'}, {0x9B, 'C'}, {0xA0, 'A'},
             {0xA1, 'I'}, {0xA2, 'O'}, {0xA3, 'U'}, {0xA4, 'N'}, {0xA5, 'N'}};
  for (const auto& entry : oem) EXPECT_EQ(kFoldTable[entry.code], entry.letter) << int(entry.code);
  // Unlisted OEM bytes, bytes of 0xC0 and up, digits, capitals, punctuation and 0 must map to
  // themselves.
  for (int c : {0x91, 0x92, 0x9C, 0x9D, 0x9E, 0x9F, 0xA6, 0xC9, 0xE9, 0xFF, 0x30, 0x5A, 0x2E, 0})
    EXPECT_EQ(kFoldTable[c], c) << c;

  // Counts every byte that folds to something else, so an extra entry anywhere in the table fails
  // the test.
  int folded = 0;
  for (int c = 0; c < 256; ++c) folded += kFoldTable[c] != c;
  EXPECT_EQ(folded, 26 + 32) << "the 26 lower-case letters and the 32 OEM accented letters";
}

TEST(TextAfter, PointsJustPastTheOccurrence) {
  const char* data = "[Setup]\r\ninstall=Dravix 2\r\n";
  const char* value = TextAfter(data, "Install=", false, 0);
  ASSERT_NE(value, nullptr);
  // "install=" begins at index 9, after "[Setup]" and CRLF, so the value starts 9 + 8 = 17 bytes
  // in.
  EXPECT_EQ(value, data + 17);
  EXPECT_EQ(TextAfter(data, "Install=", true, 0), nullptr);
  // An empty key is found at 1, so the pointer is the text's start.
  EXPECT_EQ(TextAfter(data, "", true, 0), data);
}

TEST(KeyLine, ReadsTheValueUpToTheEndOfItsLine) {
  struct Case {
    const char* text;
    const char* expected;
  } const cases[] = {
      {"x\r\nDWCL=123\r\nDWCH=456", "123"},
      {"x\r\ndwcl=9\nrest", "9"},
      {"x\r\nDWCL=", ""},
      {"x\r\nDWCL=1 2\r3", "1 2"},
      {"DWCL=5", ""},       // a "\r\n" key never matches on the first line
      {"\r\nDWCL=7", "7"},  // but does after an empty one
  };
  for (const Case& c : cases) {
    char output[32] = "junk";
    // The key begins with CRLF, so it matches only where a line break precedes it; the value ends
    // at CR, LF or the terminator.
    EXPECT_EQ(KeyLine(c.text, 0, "\r\nDWCL=", output, sizeof output), TextLen(c.expected)) << c.text;
    EXPECT_STREQ(output, c.expected) << c.text;
  }
}

TEST(KeyLine, CutsALongValueToTheOutput) {
  char output[5];
  // An output of 5 holds four characters and the terminator; the count is what was stored, not the
  // value's full length.
  EXPECT_EQ(KeyLine("\r\nK=abcdefgh\r\n", 0, "\r\nK=", output, sizeof output), 4);
  EXPECT_STREQ(output, "abcd");
  char one[1];
  // A one-byte output holds only the terminator.
  EXPECT_EQ(KeyLine("\r\nK=abc", 0, "\r\nK=", one, 1), 0);
  EXPECT_STREQ(one, "");
}

TEST(KeyLine, StopsAtTheEndOfAGivenArea) {
  const char area[] = {'\r', '\n', 'K', '=', '1', '2', '3', '4'};  // no terminator
  char output[16];
  // Length 6 ends the area after "12", so the unterminated bytes beyond it are never read.
  EXPECT_EQ(KeyLine(area, 6, "\r\nK=", output, sizeof output), 2);
  EXPECT_STREQ(output, "12");
}

TEST(KeyLine, AbsentKeyGivesAnEmptyOutput) {
  char output[8] = "junk";
  EXPECT_EQ(KeyLine("\r\nDWCH=1", 0, "\r\nDWCL=", output, sizeof output), 0);
  EXPECT_STREQ(output, "");
  std::strcpy(output, "junk");
  EXPECT_EQ(KeyLine(nullptr, 0, "\r\nDWCL=", output, sizeof output), 0);
  EXPECT_STREQ(output, "");
}

TEST(PathJoin, ReplacesTheLastComponent) {
  struct Case {
    const char* path;
    const char* name;
    const char* expected;
  } const cases[] = {
      {"C:\\Temp\\tmp_kel\\*.*", "setup.ist", "C:\\Temp\\tmp_kel\\setup.ist"},
      {"C:\\Temp\\old.txt", "new.txt", "C:\\Temp\\new.txt"},
      {"C:x", "y", "C:y"},
      {"x", "y", "y"},
      {"", "y", "y"},
      {"a\\b:c", "d", "a\\b:d"},
      {"C:\\dir\\", "", "C:\\dir\\"},
  };
  // Cases cover a backslash or colon as the last separator, a path with neither (the name replaces
  // it all) and an empty name (the path's folder alone).
  for (const Case& c : cases) {
    char output[256];
    EXPECT_TRUE(PathJoin(c.path, c.name, output, sizeof output)) << c.path;
    EXPECT_STREQ(output, c.expected) << c.path;
  }
}

TEST(PathJoin, RefusesAResultThatDoesNotFit) {
  char output[8] = "junk";
  // "C:\d\" keeps 5 bytes; "ab" makes 7 plus the terminator, exactly the 8-byte output.
  EXPECT_TRUE(PathJoin("C:\\d\\*", "ab", output, sizeof output));
  EXPECT_STREQ(output, "C:\\d\\ab");
  // One more byte would need 9, so the join is refused and the output emptied rather than cut.
  EXPECT_FALSE(PathJoin("C:\\d\\*", "abc", output, sizeof output));
  EXPECT_STREQ(output, "");
  EXPECT_FALSE(PathJoin("C:\\d\\*", "a", output, 0));
}

}  // namespace
