// Windows ANSI, code page 1252: the encoding of the payload's names and of the launcher's own texts;
// kelpack also converts it from and to UTF-8, the encoding of file names on Linux and of its messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The Unicode character of a byte. Every byte has one: the five bytes that the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same number, as
// Windows converts them.
char16_t Cp1252Character(unsigned char byte);

// The same characters as UTF-8, into out (size bytes with the terminator, at least 1), cut at a whole
// character; returns the bytes written. A 63-byte name takes at most 189 bytes.
int AnsiToUtf8Text(const char* ansi, char* out, int size);

// Null when the text is not valid UTF-8 or holds a character that code page 1252 cannot write.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

// Every byte has a character (the five unassigned ones stand for the control characters U+0081 etc.).
std::string AnsiToUtf8(std::string_view ansi);

// The same characters as UTF-16, the encoding of texts in Windows resources.
std::u16string AnsiToUtf16(std::string_view ansi);
