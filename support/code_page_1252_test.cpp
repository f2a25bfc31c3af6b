/*
 * Checks the four conversions against cases, each given in its UTF-8, ANSI and UTF-16 forms and
 * checked in both directions. It also checks that AnsiToUtf8Text stops before a character that
 * would not fit, and that Utf8ToAnsi refuses what it cannot convert.
 */
#include "support/code_page_1252.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePage1252, ConvertsBothWays) {
  struct Case {
    const char* utf8;
    const char* ansi;
    std::u16string utf16;
  } const cases[] = {
      {"plain.txt", "plain.txt", u"plain.txt"},
      {"caf\xC3\xA9", "caf\xE9", u"caf\u00E9"},           // é
      {"\xE2\x82\xAC", "\x80", u"\u20AC"},               // €
      {"\xC5\x93uvre", "\x9Cuvre", u"\u0153uvre"},         // œ
      {"\xC3\xBF", "\xFF", u"\u00FF"},                   // ÿ
      {"\xC2\x81", "\x81", u"\u0081"},                   // an unassigned byte stands for its control character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), std::optional<std::string>(c.ansi)) << c.utf8;
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.utf8;
    EXPECT_EQ(AnsiToUtf16(c.ansi), c.utf16) << c.utf8;
    char text[16];
    // Sixteen bytes hold every case with room to spare, so the count must equal the full UTF-8
    // length, with nothing cut.
    EXPECT_EQ(AnsiToUtf8Text(c.ansi, text, sizeof text), static_cast<int>(std::string(c.utf8).size())) << c.utf8;
    EXPECT_STREQ(text, c.utf8);
  }
  char small[5];
  // Five bytes leave four after the terminator; a, b and a three-byte character would need five.
  EXPECT_EQ(AnsiToUtf8Text("ab\x80", small, sizeof small), 2) << "the euro's three bytes do not fit after ab";
  EXPECT_STREQ(small, "ab");
}

TEST(CodePage1252, RefusesWhatItCannotWrite) {
  // Each input is either invalid UTF-8 or a character with no byte in the code page, so null is
  // expected.
  for (const char* utf8 : {"\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xC3", "\xC3(", "\xC0\xAF", "\xED\xA0\x80", "\xFF"})
    EXPECT_FALSE(Utf8ToAnsi(utf8)) << utf8;
}

}  // namespace
