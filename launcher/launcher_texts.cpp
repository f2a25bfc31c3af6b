/*
 * Picks the launcher's texts and fills them in. Choose asks a caller's lookup for a language's
 * resource, Take checks that resource and keeps a pointer to each text's start, and Format writes
 * one text with its placeholders filled. Until a resource parses whole, every pointer stays null
 * and Format uses the built-in French; the single instance behind CurrentTexts starts out that
 * way.
 */
#include "launcher/launcher_texts.h"

#include "support/wide_text.h"

const char* const kFrenchTexts[kTextCount] = {
    "Ce programme va lancer l'installation de :\r\n\r\n%1",
    "OK",
    "Quitter",
    "... pr\xE9paration de l'installation ...",
    "Aucune information d'installation !",
    "Le fichier \xAB\xA0%1\xA0\xBB n'a pas pu \xEAtre \xE9" "crit dans le dossier :\r\n%2",
    "Le fichier \xAB\xA0%1\xA0\xBB n'a pas pu \xEAtre supprim\xE9 du dossier :\r\n%2",
    "Le fichier \xAB\xA0%1\xA0\xBB a \xE9t\xE9 modifi\xE9 par un autre programme dans le dossier :\r\n%2",
    ("Le fichier \xAB\xA0%1\xA0\xBB est endommag\xE9 dans ce programme d'installation et n'a pas pu \xEAtre \xE9"
     "crit dans le dossier :\r\n%2"),
    "Le programme \xAB\xA0%1\xA0\xBB n'a pas pu \xEAtre lanc\xE9 depuis le dossier :\r\n%2",
    "Le dossier :\r\n%2\r\nn'a pas pu \xEAtre cr\xE9\xE9 ni ouvert.",
    "L'installation n'a pas pu \xEAtre pr\xE9par\xE9" "e.",
    "Erreur %1",
    ("Ce programme comprend ces mots sur sa ligne de commande :\r\n\r\n"
     "kelexe:unpack=DOSSIER\r\n\t\xE9" "crit tous ses fichiers dans le dossier et ne lance rien\r\n"
     "kelexe:log=FICHIER\r\n\tajoute au fichier une ligne par \xE9tape\r\n"
     "kelexe:help\r\n\tmontre ces mots\r\n"
     "auto=1\r\n\tsans question ni message ; le code de sortie dit l'erreur"),
};

namespace {

constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kDefaultSublanguage = 0x0400;

// Reads the data as little-endian 16-bit units: the bytes 0x41 then 0x00 give 0x0041.
unsigned Unit(const uint8_t* text, int index) { return text[2 * index] | text[2 * index + 1] << 8; }

// Appends one unit of a text, converted from code page 1252 or taken as UTF-16.
void Put(wchar_t* out, int size, int* position, wchar_t unit) {
  const wchar_t one[2] = {unit, 0};
  WideAppend(out, one, size, position);
}

}  // namespace

bool LauncherTexts::Take(const uint8_t* data, uint32_t size) {
  // An odd byte count cannot hold whole UTF-16 units.
  if (!data || size % 2 != 0) return false;
  const uint8_t* starts[kTextCount];
  const uint32_t units = size / 2;
  uint32_t at = 0;
  // Each of the kTextCount texts must end with a zero unit before the data ends and may hold at
  // most kTextMaxLength units. Any units after the last text's zero are ignored.
  for (const uint8_t*& start : starts) {
    start = data + 2 * at;
    const uint32_t first = at;
    while (at < units && Unit(data, static_cast<int>(at)) != 0) ++at;
    if (at == units || at - first > kTextMaxLength) return false;
    ++at;
  }
  // The pointers are stored only after every text has parsed, so a rejected resource leaves the
  // nulls Choose set.
  for (int i = 0; i < kTextCount; ++i) texts_[i] = starts[i];
  return true;
}

void LauncherTexts::Choose(int32_t language, uint16_t userLanguage, TextsLookup lookup, void* context) {
  // Cleared first, so that every path that finds no usable resource ends in French.
  for (const uint8_t*& text : texts_) text = nullptr;
  const auto take = [&](uint16_t id) {
    uint32_t size = 0;
    const uint8_t* data = lookup(id, &size, context);
    return Take(data, size);
  };
  if (language < 0 || language == kLanguageFrench) return;
  if (language != kLanguageAuto) {
    // A fixed language gets exactly one lookup, with no fallback to English.
    take(static_cast<uint16_t>(language));
    return;
  }
  // kelpack writes each language under its main variant: German for Austria too, Portuguese (Brazil)
  // for Portugal, but no Simplified Chinese where Traditional is read.
  const uint16_t primary = userLanguage & kPrimaryLanguageMask;
  // For a user of 0x0C07, primary is 0x007, so the second lookup asks for 0x0407. A user whose
  // primary language is French keeps the launcher's own texts.
  if (primary == (kLanguageFrench & kPrimaryLanguageMask)) return;
  if (take(userLanguage) || take(static_cast<uint16_t>(primary | kDefaultSublanguage))) return;
  take(kLanguageEnglish);
}

void LauncherTexts::Format(LauncherText id, const wchar_t* first, const wchar_t* second, wchar_t* out,
                           int size) const {
  if (!out || size < 1) return;
  out[0] = 0;
  int position = 0;
  const uint8_t* wide = texts_[id];
  const char* french = kFrenchTexts[id];
  // The loop walks either the resource's units or the French bytes. A non-zero unit is always
  // followed by at least the terminator, so reading `next` stays inside the text. A % that is not
  // followed by 1 or 2, as in "100%", is copied as it stands.
  for (int i = 0;; ++i) {
    const wchar_t unit = wide ? static_cast<wchar_t>(Unit(wide, i)) : 0;
    if (wide ? unit == 0 : french[i] == 0) return;
    const wchar_t next = wide ? static_cast<wchar_t>(Unit(wide, i + 1)) : static_cast<wchar_t>(french[i + 1]);
    const bool percent = wide ? unit == L'%' : french[i] == '%';
    if (percent && (next == L'1' || next == L'2')) {
      WideAppend(out, next == L'1' ? first : second, size, &position);
      // Skips the placeholder's digit.
      ++i;
    } else if (wide) {
      Put(out, size, &position, unit);
    } else {
      const char one[2] = {french[i], 0};
      WideAppendAnsi(out, one, size, &position);
    }
  }
}

namespace {
LauncherTexts g_texts;
}

LauncherTexts& CurrentTexts() { return g_texts; }
