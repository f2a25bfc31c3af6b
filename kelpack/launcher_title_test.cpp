/*
 * Checks the title functions with tables of cases, each failure naming its case. It covers --title
 * arguments taken and refused at the length boundary and for bad UTF-8 or controls. It also covers
 * default titles drawn from each source in turn, and titles shown as UTF-8 with escapes.
 */
#include "kelpack/launcher_title.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/testing/archive_builder.h"
#include "support/file_io.h"

namespace {

// U+1F600, one character that Windows counts as two units.
const std::string kSmile = "\xF0\x9F\x98\x80";

// Repeated(kSmile, 64) is 64 characters but 128 UTF-16 units, one past the limit.
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// 127 one-unit characters are the most taken; 128 units are refused whether they come from
// letters, pairs or a mix.
TEST(LauncherTitle, ATitleArgumentIsOneLineThatFits) {
  struct Accepted {
    std::string argument;
    std::u16string title;
  } const accepted[] = {
      {"Kelvin Tools 2.0", u"Kelvin Tools 2.0"},
      {"Dravix d\xC3\xA9mo \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC", u"Dravix d\u00E9mo \u2014 \u65E5\u672C"},
      {kSmile, u"\U0001F600"},
      {std::string(127, 'x'), std::u16string(127, u'x')},
      {" padded ", u" padded "},
  };
  for (const Accepted& c : accepted) EXPECT_EQ(TitleFromArgument(c.argument), c.title) << c.argument;

  struct Refused {
    const char* what;
    std::string argument;
    std::string message;
  } const refused[] = {
      {"empty", "", "--title is empty; a launcher's title holds 1 to 127 characters"},
      {"128 units", std::string(128, 'x'), "--title is 128 characters long as Windows counts them"},
      {"64 characters of two units each", Repeated(kSmile, 64), "--title is 128 characters long"},
      {"126 units and one of two", std::string(126, 'x') + kSmile, "--title is 128 characters long"},
      {"code page 1252, not UTF-8", "Caf\xE9", "--title is not UTF-8 text"},
      {"a sequence cut short", "Caf\xC3", "--title is not UTF-8 text"},
      {"an overlong form", "\xC0\xAF", "--title is not UTF-8 text"},
      {"a surrogate", "\xED\xA0\x80", "--title is not UTF-8 text"},
      {"two lines", "Dravix\n1.0", "--title holds a control character (U+000A)"},
      {"a tab", "a\tb", "(U+0009)"},
      {"delete", "a\x7F", "(U+007F)"},
      {"a C1 control", "a\xC2\x85", "(U+0085)"},
  };
  for (const Refused& c : refused) {
    try {
      TitleFromArgument(c.argument);
      // Reached only when the call returned instead of throwing.
      ADD_FAILURE() << c.what << " is taken";
    } catch (const KelpackError& error) {
      // Only part of each message is matched, so the cases pin the words that matter rather than
      // the whole sentence.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
    }
  }
}

TEST(LauncherTitle, ADefaultTitleIsTidiedAndCutToATitlesLength) {
  using testing_archive::PlainEntry;
  // Builds a payload with one setup.ist entry holding an Install= line, from which ScanPayload
  // takes the product name that DefaultTitle falls back to.
  const auto payloadNaming = [](const std::string& product) {
    return testing_archive::ArchiveBytes({PlainEntry("setup.ist", "Install=" + product + "\r\n")});
  };
  const std::string longName(140, 'n');
  // The cases follow DefaultTitle's order: a version without a name is ignored, and a blank name
  // falls to the payload. A 126-letter name plus " 1" is cut to 127 units, then loses its trailing
  // blank, leaving 126.
  struct Case {
    const char* what;
    VersionTexts texts;
    std::vector<uint8_t> payload;
    std::u16string title;
  } const cases[] = {
      {"name and version", {{"--product-name", "Dravix"}, {"--product-version", "1.0"}}, payloadNaming("X"),
       u"Dravix 1.0"},
      {"the name alone", {{"--product-name", "Caf\xC3\xA9"}}, payloadNaming("X"), u"Caf\u00E9"},
      {"a version alone", {{"--product-version", "1.0"}}, payloadNaming("Kelvin Tools 2.0"), u"Kelvin Tools 2.0"},
      {"a blank name", {{"--product-name", "  "}}, payloadNaming("Kelvin"), u"Kelvin"},
      {"the setup information's, code page 1252", {}, payloadNaming("Caf\xE9 \x80"), u"Caf\u00E9 \u20AC"},
      {"blanks at either end and controls left out", {}, payloadNaming("  Dra\x7Fvix\x81  "), u"Dravix"},
      {"a long name cut", {{"--product-name", longName}, {"--product-version", "1.0"}}, payloadNaming("X"),
       std::u16string(127, u'n')},
      {"a name cut before its version's blank", {{"--product-name", std::string(126, 'n')}, {"--product-version", "1"}},
       payloadNaming("X"), std::u16string(126, u'n')},
      {"no product: the file's name", {}, testing_archive::ArchiveBytes({PlainEntry("AutoInst_a.exe", "MZ")}),
       u"Dravix-1.0-Setup"},
  };
  for (const Case& c : cases) {
    const PayloadArchive payload{c.payload.data(), static_cast<int32_t>(c.payload.size())};
    // The launcher path is the same for every case, so only the last case, whose payload has no
    // Install= line, shows its stem.
    EXPECT_EQ(DefaultTitle(c.texts, payload, "out/Dravix-1.0-Setup.exe"), c.title) << c.what;
  }
}

TEST(LauncherTitle, ATitleIsShownAsUtf8WithItsControlsEscaped) {
  EXPECT_EQ(TitleText(u"Kelvin Tools 2.0"), "Kelvin Tools 2.0");
  EXPECT_EQ(TitleText(u"Caf\u00E9 \u65E5 \U0001F600"), "Caf\xC3\xA9 \xE6\x97\xA5 " + kSmile);
  EXPECT_EQ(TitleText(u"a\nb\u0085\x1B"), "a\\x0Ab\\x85\\x1B");
  // The literal is split after \xBD because a hex escape takes every hex digit that follows, and b
  // is one. Each lone surrogate becomes U+FFFD.
  EXPECT_EQ(TitleText(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
