// The conversions between code page 1252 and UTF-8 or UTF-16, for kelpack: strings, allocated.
#include "support/code_page_1252.h"

#include "support/utf8_text.h"

namespace {

char32_t AnsiCharacter(unsigned char b) { return Cp1252Character(b); }

// This is the inverse of Cp1252Character: ASCII and 0xA0 to 0xFF map to themselves, and anything
// else is searched among the 32 high bytes. For example, U+20AC finds 0x80 and U+0081 finds 0x81;
// any other character has no byte.
std::optional<unsigned char> AnsiByte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int b = 0x80; b < 0xA0; ++b)
    if (Cp1252Character(static_cast<unsigned char>(b)) == c) return static_cast<unsigned char>(b);
  return std::nullopt;
}

}  // namespace

// The conversion fails as a whole: one bad sequence or one character without a byte gives null,
// never a partial string.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  const std::optional<std::u32string> characters = DecodeUtf8(utf8);
  if (!characters) return std::nullopt;
  std::string out;
  for (char32_t c : *characters) {
    const std::optional<unsigned char> b = AnsiByte(c);
    if (!b) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  for (char b : ansi) AppendUtf8(out, AnsiCharacter(static_cast<unsigned char>(b)));
  return out;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string out;
  // The narrowing cast loses nothing, because every character of the code page is below U+10000.
  for (char b : ansi) out += static_cast<char16_t>(AnsiCharacter(static_cast<unsigned char>(b)));
  return out;
}
