// Windows ANSI (code page 1252), the launcher's encoding of names and texts, and UTF-8, the encoding of
// file names on Linux and of kelpack's own messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Null when the text is not valid UTF-8 or holds a character that code page 1252 cannot write.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

// Every byte has a character (the five unassigned ones stand for the control characters U+0081 etc.).
std::string AnsiToUtf8(std::string_view ansi);

// The same characters as UTF-16, the encoding of texts in Windows resources.
std::u16string AnsiToUtf16(std::string_view ansi);
