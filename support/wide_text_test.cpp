/*
 * Checks the wide-text appenders and the path join on real buffers: how much is stored, whether
 * the call reports a whole text, and that position ends at the stored length.
 */
#include "support/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WideText, AppendsWithinTheBufferAndSaysWhetherAllFitted) {
  struct Case {
    const wchar_t* first;
    const wchar_t* second;
    int size;
    std::wstring text;
    bool whole;
  } const cases[] = {
      {L"C:\\Users\\\u0141ukasz \u03A9mega", L"\\tmp_kel", 64, L"C:\\Users\\\u0141ukasz \u03A9mega\\tmp_kel", true},
      {L"abc", L"def", 7, L"abcdef", true},   // exactly full
      {L"abc", L"defg", 7, L"abcdef", false}, // one character too many: cut
      {L"abc", nullptr, 7, L"abc", true},     // nothing to append
      {L"abcdefgh", L"", 4, L"abc", true},     // the first text was cut; nothing more needs room
  };
  for (const Case& c : cases) {
    wchar_t buffer[64];
    int position = 0;
    // The first call's result is ignored; in the last case it cuts abcdefgh to abc at position 3,
    // and appending the empty text still counts as whole because nothing is dropped.
    WideAppend(buffer, c.first, c.size, &position);
    EXPECT_EQ(WideAppend(buffer, c.second, c.size, &position), c.whole) << c.text;
    EXPECT_EQ(std::wstring(buffer), c.text);
    EXPECT_EQ(position, WideLen(buffer));
  }
  // Position 4 in a 4-character buffer is past the last slot, so not even the terminator is
  // written and the x stays.
  wchar_t buffer[4] = {L'x', 0};
  int outside = 4;
  EXPECT_FALSE(WideAppend(buffer, L"a", 4, &outside)) << "a position outside the buffer writes nothing";
  EXPECT_EQ(buffer[0], L'x');
  EXPECT_EQ(WideLen(nullptr), 0);
}

TEST(WideText, AnsiTextIsCodePage1252WhateverTheSystemsIs) {
  struct Case {
    const char* ansi;
    std::wstring wide;
  } const cases[] = {
      {"setup.ist", L"setup.ist"},
      {"D\xE9mo caf\xE9", L"D\u00E9mo caf\u00E9"},
      {"\x80 \x9C\x8C \xFF", L"\u20AC \u0153\u0152 \u00FF"},
      {"\x81\x8D\x8F\x90\x9D", L"\u0081\u008D\u008F\u0090\u009D"},  // unassigned: their control characters
  };
  for (const Case& c : cases) {
    wchar_t buffer[32];
    int position = 0;
    EXPECT_TRUE(WideAppendAnsi(buffer, c.ansi, 32, &position)) << c.ansi;
    EXPECT_EQ(std::wstring(buffer), c.wide) << c.ansi;
  }
  wchar_t small[4];
  int position = 0;
  // Four slots hold three characters, so the final s is dropped and the call gives false.
  EXPECT_FALSE(WideAppendAnsi(small, "\xE9t\xE9s", 4, &position));
  EXPECT_EQ(std::wstring(small), L"\u00E9t\u00E9");
}

TEST(WideText, AppendsUtf8AsUtf16Units) {
  const struct {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"install.exe", L"install.exe"},
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA\\\xE8\xAA\xAC", L"\u0141\u00F3d\u017A\\\u8AAC"},
      {"\xF0\x9F\x98\x80!", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00), L'!'}},  // a pair of units
      {"a\xFF" "b\xC3", L"a\uFFFDb\uFFFD"},  // no character there
  };
  for (const auto& c : cases) {
    wchar_t buffer[32];
    int position = 0;
    EXPECT_TRUE(WideAppendUtf8(buffer, c.utf8, 32, &position)) << c.utf8;
    EXPECT_EQ(std::wstring(buffer), c.wide) << c.utf8;
  }
  wchar_t small[3];
  int position = 0;
  // The four-byte character needs two units, but after ab only the terminator's slot is left, so
  // neither unit is stored.
  EXPECT_FALSE(WideAppendUtf8(small, "ab\xF0\x9F\x98\x80", 3, &position));
  EXPECT_EQ(std::wstring(small), L"ab");
}

TEST(WideText, PathJoinReplacesTheLastComponentOrGivesNothing) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
    int size;
    std::wstring joined;
  } const cases[] = {
      {L"C:\\Temp\\\u0141ukasz\\*.*", L"old.tmp", 64, L"C:\\Temp\\\u0141ukasz\\old.tmp"},
      {L"C:*.*", L"a", 64, L"C:a"},
      {L"*.*", L"a.txt", 64, L"a.txt"},
      {L"C:\\d\\*.*", L"abc", 9, L"C:\\d\\abc"},  // exactly full
      {L"C:\\d\\*.*", L"abcd", 9, L""},          // never a cut path
      {L"C:\\long\\*.*", L"a", 5, L""},
  };
  for (const Case& c : cases) {
    // The question mark makes an empty result show that output was cleared rather than left alone.
    wchar_t output[64] = {L'?', 0};
    EXPECT_EQ(WidePathJoin(c.path, c.name, output, c.size), !c.joined.empty()) << c.joined;
    EXPECT_EQ(std::wstring(output), c.joined);
  }
}

}  // namespace
