/*
 * Checks a --title argument and turns it into UTF-16, makes a default title from the first source
 * that yields any text, and turns a title back into UTF-8 for a terminal. Length is counted in
 * UTF-16 units against kTitleMaxLength, so a character beyond U+FFFF takes two.
 */
#include "kelpack/launcher_title.h"

#include <cstdio>
#include <optional>

#include "launcher/launch_plan.h"
#include "resources/launcher_resources.h"
#include "support/code_page_1252.h"
#include "support/file_io.h"
#include "support/utf8_text.h"

namespace {

// C0 controls, DEL and the C1 range; applied alike to decoded characters and to single UTF-16
// units.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Example: U+1F600 less 0x10000 is 0xF600. Its top ten bits, 0x3D, give 0xD83D, and its low ten
// bits, 0x200, give 0xDE00.
void PutUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// A title made from a text the publisher wrote for something else: only what a title can show, and no
// more than it holds, never half a character.
std::u16string Tidied(const std::u16string& text) {
  std::u16string title;
  for (char16_t unit : text)
    if (!IsControl(unit)) title += unit;
  // Leading blanks go before the cut so they use none of the length; trailing ones go after it,
  // since a cut can end on a blank.
  const size_t first = title.find_first_not_of(u' ');
  title.erase(0, first == std::u16string::npos ? title.size() : first);
  if (title.size() > size_t{kTitleMaxLength}) {
    title.resize(kTitleMaxLength);
    // A cut can split a surrogate pair, and its lone high unit is then dropped: 126 letters
    // followed by U+1F600 keep 126 units.
    if (IsHighSurrogate(title.back())) title.pop_back();
  }
  while (!title.empty() && title.back() == u' ') title.pop_back();
  return title;
}

std::u16string FromUtf8(const std::string& utf8) {
  std::u16string out;
  if (const std::optional<std::u32string> characters = DecodeUtf8(utf8))
    for (char32_t c : *characters) PutUtf16(out, c);
  return out;
}

}  // namespace

std::u16string TitleFromArgument(const std::string& argument) {
  // Checks run UTF-8, then empty, then controls, then length; unlike Tidied, blanks at either end
  // are kept.
  const std::optional<std::u32string> characters = DecodeUtf8(argument);
  if (!characters) throw KelpackError("--title is not UTF-8 text");
  if (characters->empty())
    throw KelpackError("--title is empty; a launcher's title holds 1 to " + std::to_string(kTitleMaxLength) +
                       " characters");
  std::u16string title;
  for (char32_t c : *characters) {
    if (IsControl(c)) {
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      throw KelpackError(std::string("--title holds a control character (") + code +
                         "); a launcher's title is one line of text");
    }
    PutUtf16(title, c);
  }
  if (title.size() > size_t{kTitleMaxLength})
    throw KelpackError("--title is " + std::to_string(title.size()) +
                       " characters long as Windows counts them (UTF-16 units, two for a character beyond U+FFFF); "
                       "a launcher's title holds at most " + std::to_string(kTitleMaxLength));
  return title;
}

std::u16string DefaultTitle(const VersionTexts& versionTexts, const PayloadArchive& payload,
                            const std::filesystem::path& launcher) {
  const auto name = versionTexts.find("--product-name");
  const auto version = versionTexts.find("--product-version");
  if (name != versionTexts.end()) {
    const std::u16string product = Tidied(FromUtf8(name->second));
    // The name is tidied alone so that a blank name falls through to the payload. The joined text
    // is tidied again, so a 140-letter name with "1.0" yields 127 letters.
    if (!product.empty())
      return version == versionTexts.end() ? product : Tidied(product + u' ' + FromUtf8(version->second));
  }
  // The product the launcher asks about: its payload's setup-information file names it in code page 1252.
  if (const std::u16string product = Tidied(AnsiToUtf16(ScanPayload(payload).productName)); !product.empty())
    return product;
  return Tidied(FromUtf8(PathText(launcher.stem())));
}

std::string TitleText(const std::u16string& title) {
  std::string text;
  for (size_t i = 0; i < title.size(); ++i) {
    char32_t c = title[i];
    // A high unit followed by a low one is joined: 0xD83D, 0xDE00 give 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (IsHighSurrogate(title[i]) && i + 1 < title.size() && IsLowSurrogate(title[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (title[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(title[i]) || IsLowSurrogate(title[i])) {
      c = 0xFFFD;
    }
    if (IsControl(c)) {
      char escaped[8];
      // No control exceeds 0x9F, so two digits always suffice; a newline becomes \x0A.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      text += escaped;
    } else {
      AppendUtf8(text, c);
    }
  }
  return text;
}
