/*
 * Checks the nine translations against the launcher's French texts: every text present, non-empty,
 * within kTextMaxLength and with the same placeholders; the command words laid out as the launcher
 * reads them; the KEL_TEXTS data splitting back into exactly those texts; file names in each
 * language's quotation marks; and codes and identifiers finding their language both ways.
 */
#include "kelpack/launcher_translations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "launcher/launcher_texts.h"

namespace {

// Every "%" of a text with the character after it, in order of their value: a translation may place the
// file and the folder where its language puts them.
template <typename Char>
std::vector<std::u16string> Placeholders(const Char* text) {
  std::vector<std::u16string> found;
  for (const Char* c = text; *c != 0; ++c) {
    if (*c != '%') continue;
    // A byte above 0x7F is widened through unsigned char, not sign-extended; a '%' at the text's
    // end pairs with its terminating zero.
    const char16_t next = sizeof(Char) == 1 ? static_cast<unsigned char>(c[1]) : static_cast<char16_t>(c[1]);
    found.push_back({u'%', next});
  }
  // Sorted, so a translation that orders %1 and %2 differently still matches the French.
  std::sort(found.begin(), found.end());
  return found;
}

// Whether a text holds the word as the launcher reads it, at the start of a line, with its value (for a word
// that ends with "=") up to the line's end, then an indented line that says what the word does.
template <typename Char>
bool HoldsWord(const Char* text, const std::string& word) {
  // Both char and char16_t texts become char16_t units, so one search serves both.
  std::u16string units;
  for (const Char* c = text; *c != 0; ++c)
    units += sizeof(Char) == 1 ? static_cast<char16_t>(static_cast<unsigned char>(*c)) : static_cast<char16_t>(*c);
  // The word must follow a CRLF, so a word on the text's first line is not found.
  const size_t at = units.find(u"\r\n" + std::u16string(word.begin(), word.end()));
  if (at == std::u16string::npos) return false;
  const size_t value = at + 2 + word.size();
  // The end of the word's line is the CRLF that begins the indented, tab-led description line.
  const size_t end = units.find(u"\r\n\t", value);
  if (end == std::u16string::npos) return false;
  // A word ending in '=' needs a value with no CR before that end, so kelexe:log= followed at once
  // by CRLF and tab fails; any other word must be followed at once by CRLF and tab.
  const bool valueRight = word.ends_with('=') ? end > value && units.find(u'\r', value) == end : end == value;
  // The description line must hold at least one unit that is not a CR.
  return valueRight && end + 3 < units.size() && units[end + 3] != u'\r';
}

// The languages with texts of their own, which leaves out French.
std::vector<const LauncherLanguage*> Translations() {
  std::vector<const LauncherLanguage*> translations;
  for (const LauncherLanguage& language : LauncherLanguages())
    if (language.texts) translations.push_back(&language);
  return translations;
}

TEST(LauncherTranslations, EachLanguageHasEveryTextWithTheFrenchPlaceholdersAndWords) {
  const char* const kWords[] = {"kelexe:unpack=", "kelexe:log=", "kelexe:help", "auto=1"};
  // Nine translations; with French, the ten codes of LanguageCodesText.
  ASSERT_EQ(Translations().size(), 9u);
  for (const LauncherLanguage* language : Translations()) {
    for (int id = 0; id < kTextCount; ++id) {
      const char16_t* text = language->texts[id];
      ASSERT_NE(text, nullptr) << language->code << " text " << id;
      const std::u16string units(text);
      EXPECT_FALSE(units.empty()) << language->code << " text " << id;
      EXPECT_LE(units.size(), size_t{kTextMaxLength}) << language->code << " text " << id;
      EXPECT_EQ(Placeholders(text), Placeholders(kFrenchTexts[id])) << language->code << " text " << id;
    }
    const std::u16string preparing = language->texts[kTextPreparing];
    EXPECT_TRUE(preparing.starts_with(u"... ") && preparing.ends_with(u" ...")) << language->code;
    EXPECT_EQ(std::u16string(language->texts[kTextOk]), u"OK") << language->code;
    for (const char* word : kWords)
      EXPECT_TRUE(HoldsWord(language->texts[kTextWords], word)) << language->code << " " << word;
  }
  // French must hold the same words, so a word missing from every language is still caught.
  for (const char* word : kWords) EXPECT_TRUE(HoldsWord(kFrenchTexts[kTextWords], word)) << "fr " << word;
}

// The data as the launcher reads it: the texts in order, each ended by a zero unit and holding none.
TEST(LauncherTranslations, TheResourceDataHoldsTheTextsEachEndedByAZeroUnit) {
  for (const LauncherLanguage* language : Translations()) {
    const std::vector<uint8_t> data = TextsResourceData(*language);
    ASSERT_EQ(data.size() % 2, 0u) << language->code;
    // One empty text to start; each zero unit opens another, so kTextCount ended texts give
    // kTextCount+1 strings, the last empty.
    std::vector<std::u16string> texts(1);
    for (size_t at = 0; at < data.size(); at += 2) {
      const char16_t unit = static_cast<char16_t>(data[at] | data[at + 1] << 8);
      if (unit == 0)
        texts.emplace_back();
      else
        texts.back() += unit;
    }
    // A zero unit inside a text, or a missing one at the end, would change this count.
    ASSERT_EQ(texts.size(), size_t{kTextCount} + 1) << language->code << ": a zero unit inside a text";
    EXPECT_TRUE(texts.back().empty()) << language->code << ": the last text is ended";
    for (int id = 0; id < kTextCount; ++id) EXPECT_EQ(texts[id], language->texts[id]) << language->code << " " << id;
  }
  EXPECT_TRUE(TextsResourceData(*LanguageByCode("fr")).empty()) << "French is the launcher's own";
}

// Each language names a file in its own quotation marks.
TEST(LauncherTranslations, NamesStandInTheLanguagesQuotationMarks) {
  struct Case {
    const char* code;
    std::u16string quoted;
  } const cases[] = {
      {"en", u"“%1”"}, {"de", u"„%1“"}, {"es", u"«%1»"}, {"it", u"«%1»"}, {"pt-BR", u"“%1”"},
      {"nl", u"“%1”"}, {"pl", u"„%1”"}, {"ja", u"「%1」"}, {"zh-CN", u"“%1”"},
  };
  for (const Case& c : cases) {
    const LauncherLanguage* language = LanguageByCode(c.code);
    ASSERT_NE(language, nullptr) << c.code;
    // These five texts name a file, so each must hold the quoted %1.
    for (LauncherText id : {kTextWriteFailed, kTextRemoveFailed, kTextChanged, kTextDamaged, kTextStartFailed})
      EXPECT_NE(std::u16string(language->texts[id]).find(c.quoted), std::u16string::npos) << c.code << " " << id;
  }
}

TEST(LauncherTranslations, CodesAreFoundInAnyCaseAndBySeveralNames) {
  struct Case {
    const char* code;
    int id;  // -1: no language
  } const cases[] = {
      {"fr", 0x040C}, {"en", 0x0409}, {"EN", 0x0409}, {"de", 0x0407}, {"es", 0x040A},      {"it", 0x0410},
      {"pt-BR", 0x0416}, {"pt-br", 0x0416}, {"pt", 0x0416}, {"PT", 0x0416}, {"nl", 0x0413}, {"pl", 0x0415},
      {"ja", 0x0411}, {"zh-CN", 0x0804}, {"zh-cn", 0x0804}, {"zh", 0x0804}, {"", -1},       {"auto", -1},
      {"pt-PT", -1}, {"zh-TW", -1}, {"english", -1}, {"e", -1}, {"ru", -1}, {"en ", -1},
  };
  for (const Case& c : cases) {
    const LauncherLanguage* language = LanguageByCode(c.code);
    EXPECT_EQ(language ? language->id : -1, c.id) << "'" << c.code << "'";
  }
  std::set<uint16_t> ids;
  for (const LauncherLanguage& language : LauncherLanguages()) {
    // Each listed language is found again by its own id and code, and no two share an id.
    EXPECT_EQ(LanguageById(language.id), &language) << language.code;
    EXPECT_EQ(LanguageByCode(language.code), &language) << language.code;
    ids.insert(language.id);
  }
  EXPECT_EQ(ids.size(), LauncherLanguages().size());
  EXPECT_EQ(LanguageById(0x0419), nullptr);
  // The codes come in LauncherLanguages order, joined with commas and a final "or".
  EXPECT_EQ(LanguageCodesText(), "fr, en, de, es, it, pt-BR, nl, pl, ja or zh-CN");
}

}  // namespace
