/*
 * Checks CheckTreeName against names that Windows keeps exactly as written, including near misses
 * of each refused kind, and against each fault it reports. It also checks the UTF-16 unit count at
 * the 255-unit limit. Finally it checks that TreeNameAnsi maps names to code page 1252, writes '?'
 * for characters the code page lacks, and cuts the result to the buffer.
 */
#include "archive/tree_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Passes the string's bytes as they are, embedded zeros included, with units optional just as
// CheckTreeName takes it.
TreeNameFault Check(const std::string& name, uint32_t* units = nullptr) {
  return CheckTreeName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()), units);
}

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(CheckTreeName, NamesWindowsWritesAsTheyAre) {
  // These are near misses. "..a" and "a..b" are not dots alone, and "CONSOLE", "COM10", "LPT" and
  // "COMA" have stems of the wrong length or last character. "a.CON" has its device word after the
  // dot, where the stem check never looks. 255 x's and 255 three-byte characters both sit at the
  // limit, which counts UTF-16 units, not bytes.
  for (const std::string& name : std::vector<std::string>{"install.exe", "a", ".profile", "..a", "a..b", " leading blank", "説明書.pdf", "Łódź", "Ωmega.txt",
        "emoji \xF0\x9F\x98\x80.txt", "CONSOLE.txt", "COM10", "LPT", "COMA", "NUL-free", "con_trol", "a.CON",
        "\x7E" "tilde", Repeat("x", 255), Repeat("\xE8\xAA\xAC", 255)}) {
    EXPECT_EQ(Check(name), TreeNameFault::kNone) << name;
  }
}

TEST(CheckTreeName, NamesRefusedAndWhy) {
  const struct {
    std::string name;
    TreeNameFault fault;
  } cases[] = {
      {"", TreeNameFault::kEmpty},
      {".", TreeNameFault::kDots},
      {"..", TreeNameFault::kDots},
      {"a\\b", TreeNameFault::kReserved},
      {"a/b", TreeNameFault::kReserved},
      {"C:", TreeNameFault::kReserved},
      {"file:stream", TreeNameFault::kReserved},
      {"a*", TreeNameFault::kReserved},
      {"why?", TreeNameFault::kReserved},
      {"\"q\"", TreeNameFault::kReserved},
      {"<a>", TreeNameFault::kReserved},
      {"a|b", TreeNameFault::kReserved},
      {std::string("a\0b", 3), TreeNameFault::kControl},
      {"tab\there", TreeNameFault::kControl},
      {"del\x7F", TreeNameFault::kControl},
      {"trailing.", TreeNameFault::kTrailing},
      {"trailing ", TreeNameFault::kTrailing},
      {"CON", TreeNameFault::kDevice},
      {"con.txt", TreeNameFault::kDevice},
      {"Nul", TreeNameFault::kDevice},
      {"AUX .log", TreeNameFault::kDevice},
      {"prn.tar.gz", TreeNameFault::kDevice},
      {"COM1", TreeNameFault::kDevice},
      {"lpt9.dll", TreeNameFault::kDevice},
      {"COM0", TreeNameFault::kDevice},
      {"COM\xC2\xB9", TreeNameFault::kDevice},  // COM¹
      {"lpt\xC2\xB3.txt", TreeNameFault::kDevice},  // lpt³
      {"CONIN$", TreeNameFault::kDevice},
      {"conout$.x", TreeNameFault::kDevice},
      {Repeat("x", 256), TreeNameFault::kTooLong},
      {Repeat("\xF0\x9F\x98\x80", 128), TreeNameFault::kTooLong},  // 256 UTF-16 units
      {"\xC3", TreeNameFault::kNotUtf8},                         // cut short
      {"\x80" "a", TreeNameFault::kNotUtf8},                     // a continuation without its lead
      {"\xC0\xAE", TreeNameFault::kNotUtf8},                     // an overlong "."
      {"\xE0\x80\xAE", TreeNameFault::kNotUtf8},                 // another
      {"\xED\xA0\x80", TreeNameFault::kNotUtf8},                 // a surrogate
      {"\xF4\x90\x80\x80", TreeNameFault::kNotUtf8},             // above U+10FFFF
      {"\xFF", TreeNameFault::kNotUtf8},
      {"a/\xFF", TreeNameFault::kNotUtf8},  // not UTF-8 is told before anything else
  };
  // Units are not asked for here. Since the UTF-8 check beats every other fault, the last case
  // gives kNotUtf8 even though its slash comes first.
  for (const auto& c : cases) EXPECT_EQ(Check(c.name), c.fault) << c.name;
}

TEST(CheckTreeName, CountsUtf16Units) {
  uint32_t units = 0;
  EXPECT_EQ(Check("a\xC5\x81\xE8\xAA\xAC\xF0\x9F\x98\x80", &units), TreeNameFault::kNone);
  EXPECT_EQ(units, 5u) << "a, Ł, 説 one unit each, the emoji two";
  // 127 four-byte characters count 254 units, and the 'a' makes 255, the limit exactly.
  EXPECT_EQ(Check(Repeat("\xF0\x9F\x98\x80", 127) + "a", &units), TreeNameFault::kNone);
  EXPECT_EQ(units, 255u);
}

TEST(TreeNameAnsi, CodePage1252OrAQuestionMark) {
  char out[32];
  const std::string name = "Setup-\xC3\xA9t\xC3\xA9-\xE2\x82\xAC-\xE8\xAA\xAC.ist";  // été, €, 説
  TreeNameAnsi(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()), out, sizeof out);
  // é lies in U+00A0 to U+00FF and keeps its value, and € is found among the code page's bytes
  // 0x80 to 0x9F. 説 has no byte in the code page and becomes '?'.
  EXPECT_EQ(std::string(out), "Setup-\xE9t\xE9-\x80-?.ist");
  // A size of 4 leaves room for three bytes and the terminator.
  TreeNameAnsi(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()), out, 4);
  EXPECT_EQ(std::string(out), "Set");
}

}  // namespace
