/*
 * Maps each code page 1252 byte to its Unicode character, using a 32-entry table for 0x80 to 0x9F
 * and the byte itself elsewhere. It also writes those characters as UTF-8 into a fixed buffer
 * supplied by the caller, without allocating. The allocating conversions reuse Cp1252Character.
 */
#include "support/code_page_1252.h"

namespace {

// 0x80 to 0x9F; the rest of the code page is Latin-1 and maps to itself.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char16_t Cp1252Character(unsigned char byte) {
  // Byte 0x80 reads entry 0 of the table; byte 0xE9 lies outside 0x80 to 0x9F and becomes U+00E9.
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
}

int AnsiToUtf8Text(const char* ansi, char* out, int size) {
  int at = 0;
  // A null ansi pointer is taken as empty text and yields an empty, terminated result.
  for (; ansi && *ansi; ++ansi) {
    const char16_t c = Cp1252Character(static_cast<unsigned char>(*ansi));
    // Every character is below U+10000, so three bytes are enough: U+00E9 takes 2 and U+20AC takes
    // 3.
    const int bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    // The >= keeps one byte free for the terminator. With size 5 and at 2, a 3-byte character
    // needs 2 + 3 = 5 >= 5, so the loop stops there.
    if (at + bytes >= size) break;
    if (bytes == 1) {
      out[at++] = static_cast<char>(c);
    } else if (bytes == 2) {
      // This is the two-byte form: the bits above the low six go after 110, then the low six go
      // after 10.
      out[at++] = static_cast<char>(0xC0 | c >> 6);
      out[at++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[at++] = static_cast<char>(0xE0 | c >> 12);
      out[at++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out[at++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out[at] = 0;
  return at;
}
