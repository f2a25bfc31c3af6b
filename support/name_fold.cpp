/*
 * Folds a UTF-8 name to upper-case code points; an undecodable name becomes one code point per
 * byte, so it compares byte for byte.
 */
#include "support/name_fold.h"

#include "support/utf8_text.h"

std::u32string FoldName(std::string_view utf8) {
  std::u32string folded;
  const std::optional<std::u32string> characters = DecodeUtf8(utf8);
  if (!characters) {
    for (char c : utf8) folded += static_cast<char32_t>(static_cast<unsigned char>(c));
    return folded;
  }
  for (char32_t c : *characters) folded += UpperCase(c);
  return folded;
}
