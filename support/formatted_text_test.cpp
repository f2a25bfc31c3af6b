/*
 * Checks the formatter's outputs, its refusal to write past a buffer, and the digit and division
 * routines beneath it, each case against an exact expected text.
 */
#include "support/formatted_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Formats into a buffer of `size` bytes followed by guard bytes, and checks the guard is untouched.
template <typename... Args>
std::string Format(int size, const char* format, Args... arguments) {
  // Every byte starts as '#', so any changed byte at or past size was written outside the buffer.
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  const int written = FormatText(buffer, size, format, arguments...);
  for (int i = size; i < static_cast<int>(sizeof buffer); ++i)
    if (buffer[i] != '#') ADD_FAILURE() << "byte " << i << " written past a buffer of " << size;
  // Any c or C in the format, literal text included, skips the length check.
  const bool writesCharacters = format && std::strpbrk(format, "cC");  // a %c of 0 is part of the text
  if (size > 0 && !writesCharacters && static_cast<size_t>(written) != std::strlen(buffer))
    ADD_FAILURE() << "result " << written << " is not the text's length";
  // With no positive size nothing is written, so there is no text to return.
  return size > 0 ? std::string(buffer, written) : std::string();
}

TEST(FormatText, NumbersAreUnsignedAndPadded) {
  EXPECT_EQ(Format(32, "%5d", 42), "   42");
  EXPECT_EQ(Format(32, "%05d", 42), "00042");
  EXPECT_EQ(Format(32, "%.5d", 42), "00042");
  // The full stop sets the zero pad without ending the width of 5.
  EXPECT_EQ(Format(32, "%5.d", 42), "00042") << "a full stop anywhere pads with zeros";
  EXPECT_EQ(Format(32, "%2d", 12345), "12") << "a narrower width cuts the text";
  // -1 is read as a 32-bit unsigned value.
  EXPECT_EQ(Format(32, "%d", -1), "4294967295");
  EXPECT_EQ(Format(32, "%u|%D|%U", 0, 7, 4000000000u), "0|7|4000000000");
  EXPECT_EQ(Format(32, "%x|%X|%x", 255, 0, 0xDEADBEEF), "FF|0|DEADBEEF");
  EXPECT_EQ(Format(32, "%08x", 0x1A2B), "00001A2B");
  EXPECT_EQ(Format(32, "%10d", 7), "         7");
  // The first 0 sets the pad; the 1 and the next 0 make the width 10.
  EXPECT_EQ(Format(32, "%010d", 7), "0000000007") << "a 0 after the first digit is a digit";
}

TEST(FormatText, StringsAndCharacters) {
  EXPECT_EQ(Format(32, "%s", "abc"), "abc");
  EXPECT_EQ(Format(32, "%5s", "abc"), "  abc");
  EXPECT_EQ(Format(32, "%2s", "abc"), "ab");
  EXPECT_EQ(Format(32, "[%s]", static_cast<const char*>(nullptr)), "[]");
  // A null string is empty, so a width of 3 is all pad.
  EXPECT_EQ(Format(32, "[%3s]", static_cast<const char*>(nullptr)), "[   ]");
  EXPECT_EQ(Format(32, "%Fs", "far"), "far");
  // 0x14B keeps only its low byte, 0x4B.
  EXPECT_EQ(Format(32, "%c%C", 'o', 0x14B), "oK") << "a character is the argument's low byte";
  // %c writes through Char, which takes no width.
  EXPECT_EQ(Format(32, "%5c", 'x'), "x") << "width does not apply to a character";
  EXPECT_EQ(Format(64, "Erreur en d\xE9" "compr\xE9ssion code %d", 24), "Erreur en d\xE9" "compr\xE9ssion code 24");
}

TEST(FormatText, UnknownDirectivesWriteNothingAndTakeNoArgument) {
  // The second % is an unknown directive and ends silently.
  EXPECT_EQ(Format(32, "100%%"), "100");
  EXPECT_EQ(Format(32, "%ld", 5), "d");
  // l ends the first directive, d is plain text, and 5 goes to %d.
  EXPECT_EQ(Format(32, "%ld%d", 5), "d5") << "the argument is left to the next directive";
  EXPECT_EQ(Format(32, "a%"), "a") << "a final % ends the formatting";
  EXPECT_EQ(Format(32, "a%05"), "a") << "a format that ends inside a directive ends the formatting";
  // S is unknown, so the string argument is never read.
  EXPECT_EQ(Format(32, "%S", "x"), "");
}

TEST(FormatText, StopsWhereTheNextPieceDoesNotFit) {
  // Size 4 puts the end at byte 3, so three characters fit.
  EXPECT_EQ(Format(4, "abcdef"), "abc");
  // After "ab" the distance to the end is 5; a width of 5 is not below it, while 4 is.
  EXPECT_EQ(Format(8, "ab%s", "12345"), "ab") << "a field must leave two free positions";
  EXPECT_EQ(Format(8, "ab%s", "1234"), "ab1234");
  EXPECT_EQ(Format(8, "ab%sZ", "12345"), "ab") << "nothing after a field that did not fit";
  // Size 3: a and x take bytes 0 and 1, then b meets the end at byte 2.
  EXPECT_EQ(Format(3, "a%cbc", 'x'), "ax");
  EXPECT_EQ(Format(2, "a%c", 'x'), "a");
  EXPECT_EQ(Format(1, "abc"), "");
  // The width stops growing at 0x0FFFFFFF, still far beyond a distance of 14.
  EXPECT_EQ(Format(16, "%999999999999999999d", 1), "") << "a huge width does not fit, and does not wrap";
}

TEST(FormatText, ZeroSizeWritesNothing) {
  char buffer[4] = {'k', 'e', 'e', 'p'};
  EXPECT_EQ(FormatText(buffer, 0, "abc"), 0);
  EXPECT_EQ(FormatText(buffer, -5, "abc"), 0);
  EXPECT_EQ(FormatText(nullptr, 10, "abc"), 0);
  EXPECT_EQ(std::string(buffer, 4), "keep");
  // A null format counts as empty.
  EXPECT_EQ(Format(16, nullptr), "");
}

// Shapes the launcher formats: fixed text around one %s or %d.
TEST(FormatText, TextsOfTheLauncher) {
  EXPECT_EQ(Format(64, "Virelo Informatique. Dravix %s", "1.0a"), "Virelo Informatique. Dravix 1.0a");
  EXPECT_EQ(Format(64, "Erreur CreateProcess %d", 2), "Erreur CreateProcess 2");
  EXPECT_EQ(Format(64, "Ce programme va lancer l'installation de :\r\n\r\n%s", "Dravix"),
            "Ce programme va lancer l'installation de :\r\n\r\nDravix");
}

TEST(PadField, WritesOnlyWhenTwoPositionsStayFree) {
  char buffer[8] = {};
  char* cursor = buffer;
  const char* end = buffer + 7;
  // With end at byte 7: 5 < 7 fits, then 1 < 2 fits, then 1 < 1 fails, and an empty field, 0 < 1,
  // fits.
  EXPECT_EQ(PadField(&cursor, end, "12345", ' ', 0), 1);
  EXPECT_EQ(cursor, buffer + 5);
  EXPECT_EQ(PadField(&cursor, end, "1", ' ', 0), 1);
  EXPECT_EQ(PadField(&cursor, end, "2", ' ', 0), 0) << "it would leave one free position only";
  EXPECT_EQ(PadField(&cursor, end, "", ' ', 0), 1) << "an empty field fits before the end position";
  EXPECT_EQ(cursor, buffer + 6);
  EXPECT_EQ(std::string(buffer, 6), "123451");
}

TEST(NumberText, WritesDigitsMostSignificantFirst) {
  char output[33];
  EXPECT_STREQ(NumberText(0, output, 10), "0");
  EXPECT_STREQ(NumberText(4294967295u, output, 10), "4294967295");
  EXPECT_STREQ(NumberText(0xFFFFFFFFu, output, 16), "FFFFFFFF");
  EXPECT_STREQ(NumberText(5, output, 2), "101");
  EXPECT_STREQ(NumberText(0x80000000u, output, 2), "10000000000000000000000000000000");
  // 35 is 2 x 12 + 11, and 11 is B.
  EXPECT_STREQ(NumberText(35, output, 12), "2B");
}

TEST(NumberText, RefusesBasesOutsideTwoToSixteen) {
  char output[4] = "abc";
  // Refused bases leave output untouched.
  for (unsigned base : {0u, 1u, 17u, 1000u}) EXPECT_EQ(NumberText(42, output, base), nullptr) << base;
  EXPECT_STREQ(output, "abc");
}

TEST(DivMod, AgreesWithUnsignedDivision) {
  // A fixed seed keeps the random cases the same on every run.
  std::mt19937 random(20261212);
  const uint32_t edges[] = {0, 1, 2, 3, 7, 10, 16, 255, 0x7FFFFFFF, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  auto check = [](uint32_t dividend, uint32_t divisor) {
    uint32_t quotient = 0, remainder = 0;
    DivMod(dividend, divisor, &quotient, &remainder);
    EXPECT_EQ(quotient, dividend / divisor) << dividend << " / " << divisor;
    EXPECT_EQ(remainder, dividend % divisor) << dividend << " % " << divisor;
  };
  for (uint32_t dividend : edges)
    for (uint32_t divisor : edges)
      if (divisor != 0) check(dividend, divisor);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t dividend = random();
    // Shifting by 0 to 31 bits mixes small divisors among large ones.
    const uint32_t divisor = random() >> (random() % 32);
    if (divisor != 0) check(dividend, divisor);
  }
}

TEST(DivMod, ThrowsOnAZeroDivisor) {
  uint32_t quotient = 1, remainder = 1;
  EXPECT_THROW(DivMod(10, 0, &quotient, &remainder), CtExceptionDiv0);
  // The throw leaves both outputs as they were.
  EXPECT_EQ(quotient, 1u);
  EXPECT_EQ(remainder, 1u);
}

}  // namespace
