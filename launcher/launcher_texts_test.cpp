/*
 * Tests LauncherTexts against resources built in memory. TextsOf builds a KEL_TEXTS block out of
 * tags, Lookup serves these blocks from a map by language, and Confirmation formats the
 * confirmation text. Each result therefore shows which language was chosen, either by the tag
 * before ": Kelvin" or by the French text when no resource was taken.
 */
#include "launcher/launcher_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A KEL_TEXTS resource whose every text is the language's tag, the confirmation with its %1.
Bytes TextsOf(const std::u16string& tag, int count = kTextCount) {
  Bytes data;
  const auto put = [&](const std::u16string& text) {
    // Each unit is stored low byte first and each text ends with a zero unit, the layout Take
    // parses.
    for (const char16_t unit : text + u'\0') {
      data.push_back(static_cast<uint8_t>(unit));
      data.push_back(static_cast<uint8_t>(unit >> 8));
    }
  };
  for (int i = 0; i < count; ++i) put(i == kTextConfirm ? tag + u": %1" : tag);
  return data;
}

struct Resources {
  std::map<uint16_t, Bytes> texts;
};

const uint8_t* Lookup(uint16_t language, uint32_t* size, void* context) {
  auto& texts = static_cast<Resources*>(context)->texts;
  const auto found = texts.find(language);
  // For a missing language this returns null and leaves size as the caller set it, which Choose
  // sets to 0.
  if (found == texts.end()) return nullptr;
  *size = static_cast<uint32_t>(found->second.size());
  return found->second.data();
}

std::wstring Confirmation(const LauncherTexts& texts) {
  wchar_t out[600];
  texts.Format(kTextConfirm, L"Kelvin", nullptr, out, 600);
  return out;
}

TEST(LauncherTexts, TheLanguageIsTheUsersWhenTheLauncherHasItElseEnglishAndWithoutChoiceFrench) {
  Resources all;
  for (const auto& [id, tag] : std::map<uint16_t, std::u16string>{
           {0x0409, u"en"}, {0x0407, u"de"}, {0x040A, u"es"}, {0x0416, u"pt"}, {0x0411, u"ja"}, {0x0804, u"zh"}})
    all.texts[id] = TextsOf(tag);
  Resources german;
  german.texts[0x0407] = TextsOf(u"de");
  // The built-in confirmation with %1 replaced by "Kelvin".
  const std::wstring french = L"Ce programme va lancer l'installation de :\r\n\r\nKelvin";
  struct Case {
    const char* what;
    Resources* resources;
    int32_t choice;
    uint16_t user;
    std::wstring shown;
  } const cases[] = {
      {"no KEL_LANGUAGE: French whatever the user's", &all, -1, 0x0407, french},
      {"auto, German user", &all, kLanguageAuto, 0x0407, L"de: Kelvin"},
      {"auto, Austrian German user: the main variant", &all, kLanguageAuto, 0x0C07, L"de: Kelvin"},
      {"auto, Mexican Spanish user", &all, kLanguageAuto, 0x080A, L"es: Kelvin"},
      {"auto, Spanish (modern sort) user", &all, kLanguageAuto, 0x0C0A, L"es: Kelvin"},
      {"auto, Portuguese (Portugal) user", &all, kLanguageAuto, 0x0816, L"pt: Kelvin"},
      {"auto, Simplified Chinese user", &all, kLanguageAuto, 0x0804, L"zh: Kelvin"},
      {"auto, Traditional Chinese user: English", &all, kLanguageAuto, 0x0404, L"en: Kelvin"},
      {"auto, Swedish user: English", &all, kLanguageAuto, 0x041D, L"en: Kelvin"},
      {"auto, Canadian French user: the launcher's own", &all, kLanguageAuto, 0x0C0C, french},
      {"auto without English texts, Swedish user", &german, kLanguageAuto, 0x041D, french},
      {"fixed German, Japanese user", &all, 0x0407, 0x0411, L"de: Kelvin"},
      {"fixed French, German user", &all, kLanguageFrench, 0x0407, french},
      {"fixed Japanese without its texts", &german, 0x0411, 0x0411, french},
  };
  // The Traditional Chinese user, 0x0404, asks for 0x0404 twice, since its main variant is itself,
  // and never asks for 0x0804, so English is taken. The Swedish user facing German-only resources
  // finds no lookup that succeeds and gets French.
  for (const Case& c : cases) {
    LauncherTexts texts;
    texts.Choose(c.choice, c.user, Lookup, c.resources);
    EXPECT_EQ(Confirmation(texts), c.shown) << c.what;
  }
}

TEST(LauncherTexts, TextsThatDoNotParseAreNotUsed) {
  // One extra byte makes the size odd.
  Bytes odd = TextsOf(u"de");
  odd.push_back(0);
  Bytes unended = TextsOf(u"de");
  // Removes the last text's zero unit.
  unended.pop_back();
  unended.pop_back();
  Bytes tooLong = TextsOf(u"de");
  // Prepends kTextMaxLength + 1 units of 'x' bytes to the first text, one unit over the limit.
  tooLong.insert(tooLong.begin(), 2 * (kTextMaxLength + 1), 'x');
  // The short resource runs out before its last text. The empty one fails either on null data or
  // on reaching its end before the first text ends.
  for (const Bytes& data : {TextsOf(u"de", kTextCount - 1), odd, unended, tooLong, Bytes{}}) {
    Resources resources;
    resources.texts[0x0407] = data;
    LauncherTexts texts;
    texts.Choose(0x0407, 0x0407, Lookup, &resources);
    EXPECT_FALSE(texts.Translated());
    EXPECT_EQ(Confirmation(texts), L"Ce programme va lancer l'installation de :\r\n\r\nKelvin");
  }
}

TEST(LauncherTexts, PlaceholdersTakeTheirValuesInTheTextsOrderAndTheOutputIsCut) {
  Resources resources;
  Bytes data;
  // %2 comes before %1, so each placeholder takes its value by number, not by position. The final
  // % has only the terminator after it and is kept.
  const std::u16string folderFirst = u"%2 \u306E \u300C%1\u300D 100%";
  for (int i = 0; i < kTextCount; ++i)
    for (const char16_t unit : (i == kTextWriteFailed ? folderFirst : u"x") + u'\0') {
      data.push_back(static_cast<uint8_t>(unit));
      data.push_back(static_cast<uint8_t>(unit >> 8));
    }
  resources.texts[0x0411] = data;
  LauncherTexts texts;
  // The fixed 0x0411 wins over the user's 0x0409.
  texts.Choose(0x0411, 0x0409, Lookup, &resources);
  wchar_t out[64];
  texts.Format(kTextWriteFailed, L"a.dll", L"C:\\tmp_kel", out, 64);
  EXPECT_STREQ(out, L"C:\\tmp_kel \u306E \u300Ca.dll\u300D 100%");
  // A size of 8 holds 7 units plus the terminator, so the output stops after "C:\tmp_".
  texts.Format(kTextWriteFailed, L"a.dll", L"C:\\tmp_kel", out, 8);
  EXPECT_STREQ(out, L"C:\\tmp_");
  // Null values put nothing in place of their placeholders.
  texts.Format(kTextWriteFailed, nullptr, nullptr, out, 64);
  EXPECT_STREQ(out, L" \u306E \u300C\u300D 100%");
}

}  // namespace
