#include "support/name_fold.h"

#include <windows.h>

#include <string>

#include "support/utf8_text.h"

std::u32string FoldName(std::string_view utf8) {
  std::u32string folded;
  const std::optional<std::u32string> characters = DecodeUtf8(utf8);
  if (!characters) {
    for (char c : utf8) folded += static_cast<char32_t>(static_cast<unsigned char>(c));
    return folded;
  }
  // The system's case table maps UTF-16 units one by one, as the file system compares names.
  for (char32_t c : *characters) {
    if (c > 0xFFFF) {
      folded += c;
      continue;
    }
    wchar_t unit = static_cast<wchar_t>(c);
    CharUpperBuffW(&unit, 1);
    folded += static_cast<char32_t>(unit);
  }
  return folded;
}
