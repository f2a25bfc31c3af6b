/*
 * Builds the title and language lines shown for a launcher. StampTitle rebuilds a title from the
 * stamp in the program's bytes. LauncherChoicesLines prefers the launcher's own title, then that
 * stamp title, and names the language by code, as auto, or as a hex id.
 */
#include "kelpack/launcher_choices_text.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "kelpack/launcher_title.h"
#include "kelpack/launcher_translations.h"
#include "launcher/stamp.h"
#include "support/code_page_1252.h"

std::string StampTitle(std::span<const uint8_t> executable) {
  // The image is handed to LoadStamp with int32_t sizes, so one longer than INT32_MAX bytes is
  // given as its first INT32_MAX bytes.
  const int32_t size = static_cast<int32_t>(std::min<size_t>(executable.size(), INT32_MAX));
  SERIAL_REF stamp;
  if (!stamp.LoadStamp(executable.data(), size, size)) return "";
  char title[REF_PROG::kTextSize];
  FormatProgramTitle(stamp, title, sizeof title);
  return AnsiToUtf8(title);
}

std::vector<std::string> LauncherChoicesLines(const LauncherChoices& choices, const std::string& stampTitle) {
  std::vector<std::string> lines;
  if (choices.title)
    lines.push_back("title: " + TitleText(*choices.title));
  else if (stampTitle.empty())
    lines.push_back("title: the stamp's (the launcher has no title of its own)");
  else
    lines.push_back("title: " + stampTitle + " (the stamp's: the launcher has no title of its own)");
  if (!choices.language) {
    lines.push_back("language: fr (the launcher's own: it has no language choice)");
  } else if (*choices.language == kLanguageAuto) {
    lines.push_back("language: auto (the user's, else English)");
  } else if (const LauncherLanguage* language = LanguageById(*choices.language)) {
    lines.push_back(std::string("language: ") + language->code);
  } else {
    char id[8];
    // An id with no table entry is written as four hex digits, e.g. 0x1234.
    std::snprintf(id, sizeof id, "0x%04X", *choices.language);
    lines.push_back(std::string("language: ") + id);
  }
  return lines;
}
