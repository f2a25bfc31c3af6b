// UTF-8, the encoding of kelpack's arguments and messages and of file names on Linux, as the characters
// it stands for: kelpack converts those to code page 1252 or UTF-16 one character at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The characters of UTF-8 text. Null when it is not UTF-8: a sequence cut short, a continuation byte
// without its lead, a lead byte UTF-8 does not have, an overlong form, a surrogate or a value above U+10FFFF.
std::optional<std::u32string> DecodeUtf8(std::string_view utf8);

// Appends the 1 to 4 bytes of a character, which must be one: up to U+10FFFF and not a surrogate.
void AppendUtf8(std::string& out, char32_t c);
