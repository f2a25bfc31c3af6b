// The languages a launcher can speak: its own French, and the translations of its texts that kelpack
// writes into it (KEL_TEXTS), each named by a code for --language and by its Windows language identifier.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/launcher_resources.h"

struct LauncherLanguage {
  const char* code;              // for --language, as kelpack shows it: "en", "pt-BR"
  uint16_t id;                   // the Windows language identifier (LANGID)
  const char16_t* const* texts;  // kTextCount texts in LauncherText order; null for French, the launcher's own
};

// French first, then the translations, in the order kelpack writes them.
std::span<const LauncherLanguage> LauncherLanguages();

// The language a code names, in any case; "pt" and "zh" name pt-BR and zh-CN. Null for no language.
const LauncherLanguage* LanguageByCode(std::string_view code);

// The language of an identifier; null for one kelpack has no texts or code for.
const LauncherLanguage* LanguageById(uint16_t id);

// The codes, for a message: "fr, en, de, ... or zh-CN".
std::string LanguageCodesText();

// A translation's KEL_TEXTS data: its texts in order, each UTF-16LE and ended by a zero unit.
std::vector<uint8_t> TextsResourceData(const LauncherLanguage& language);
