/*
 * Checks DecodeUtf8 and AppendUtf8 against each other: each valid case must decode to its
 * characters and encode back to the same bytes, and each invalid case must decode to null.
 */
#include "support/utf8_text.h"

#include <gtest/gtest.h>

namespace {

// The cases sit at the ends of each length's range, so a wrong boundary in either function shows
// up: U+07FF is the last 2-byte character and U+0800 the first 3-byte one.
TEST(Utf8Text, DecodesAndEncodesEveryLength) {
  struct Case {
    const char* utf8;
    std::u32string characters;
  } const cases[] = {
      {"", U""},
      {"A\x7F", U"A\x7F"},                                                           // 1 byte
      {"\xC2\x80\xC3\xA9\xDF\xBF", U"\u0080\u00E9\u07FF"},                           // 2 bytes
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", U"\u0800\uD7FF\uE000\uFFFF"},  // 3, beside the surrogates
      {"\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", U"\U00010000\U0001F600\U0010FFFF"},  // 4 bytes
      {"D\xC3\xA9mo \xE2\x82\xAC\xF0\x9F\x98\x80!", U"D\u00E9mo \u20AC\U0001F600!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.utf8), std::optional<std::u32string>(c.characters)) << c.utf8;
    std::string encoded;
    // Encoding one character at a time must give back exactly the input bytes, which also shows
    // that AppendUtf8 picks the shortest form.
    for (char32_t character : c.characters) AppendUtf8(encoded, character);
    EXPECT_EQ(encoded, c.utf8);
  }
}

TEST(Utf8Text, RefusesWhatIsNotUtf8) {
  struct Case {
    const char* utf8;
    const char* why;
  } const cases[] = {
      {"ok\xC3", "a sequence cut short at the end"},
      {"\xF0\x9F\x98", "a sequence cut short at the end"},
      {"\xE2\x82(", "a sequence cut short by another character"},
      {"\x80", "a continuation byte without its lead"},
      {"a\xBF!", "a continuation byte without its lead"},
      {"\xC0\x80", "an overlong form of 2 bytes"},
      {"\xC1\xBF", "an overlong form of 2 bytes"},
      {"\xE0\x80\x80", "an overlong form of 3 bytes"},
      {"\xE0\x9F\xBF", "an overlong form of 3 bytes"},
      {"\xF0\x80\x80\x80", "an overlong form of 4 bytes"},
      {"\xF0\x8F\xBF\xBF", "an overlong form of 4 bytes"},
      {"\xED\xA0\x80", "a high surrogate"},
      {"\xED\xBF\xBF", "a low surrogate"},
      {"\xF4\x90\x80\x80", "above U+10FFFF"},
      {"\xF7\xBF\xBF\xBF", "above U+10FFFF"},
      {"\xF8\x88\x80\x80\x80", "a lead byte of 5"},
      {"\xFF", "a byte UTF-8 never has"},
  };
  // Each reason names one of the refusals listed with DecodeUtf8, so a failing case tells which
  // check let it through.
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.utf8), std::nullopt) << c.why;
}

}  // namespace
