/*
 * Pins down which names each check accepts, the exact sentence TreeNameProblem gives for each
 * fault, and which byte pairs FoldForWindows merges or keeps apart. Accepted names sit at the
 * edges of refused ones. COM10 and CONSOLE.txt pass where COM1 and con.txt fail. For flat names,
 * 63 bytes pass and 64 fail; for tree names, 255 units pass and 256 fail.
 */
#include "encoder/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameProblem, AcceptsWhatTheLauncherCanWriteOnAnyWindows) {
  for (const char* name : {"install.exe", "AutoInst_Go.exe", "setup.ist", "caf\xE9.txt", ".hidden", "a b.txt",
                           "CONSOLE.txt", "COM10", "nul_file"})
    EXPECT_EQ(NameProblem(name), "") << name;
  EXPECT_EQ(NameProblem(std::string(63, 'n')), "");
}

TEST(NameProblem, RefusesTheRest) {
  const std::string refused[] = {"", ".", "..", "a\\b", "a/b", "c:x", "tab\there", std::string("nul\0x", 5),
                                 "what?", "star*", "pipe|", "less<", "more>", "quote\"", "trailing.", "trailing ",
                                 "CON", "con.txt", "Nul", "AUX.dat", "com1", "LPT9.log", "PRN", std::string(64, 'n'),
                                 "del\x7F"};
  for (const std::string& name : refused) EXPECT_NE(NameProblem(name), "") << name;
}

TEST(TreeNameProblem, AcceptsAnyScriptUpToWhatWindowsHolds) {
  uint32_t units = 0;
  // Łódź 日本.txt
  EXPECT_EQ(TreeNameProblem("\xC5\x81\xC3\xB3" "d\xC5\xBA \xE6\x97\xA5\xE6\x9C\xAC.txt", &units), "");
  // The name is 18 UTF-8 bytes but 11 UTF-16 units, since every character is below U+10000.
  EXPECT_EQ(units, 11u);
  EXPECT_EQ(TreeNameProblem(std::string(255, 'n')), "");
  // At 74 bytes, this name would exceed NameProblem's 63-byte limit.
  EXPECT_EQ(TreeNameProblem(std::string(70, 'n') + ".dat"), "") << "longer than the flat formats' 63 bytes";
}

// Each refusal is the end of a sentence that names the file: "the name of product/CON.txt ...".
TEST(TreeNameProblem, SaysWhyWindowsCannotHoldTheName) {
  const struct {
    std::string name;
    const char* problem;
  } cases[] = {
      {"", "is empty"},
      {"..", "is . or .., which names a folder rather than an item in it"},
      {"caf\xE9", "is not UTF-8 text, the only encoding kelpack takes names in"},
      {std::string(256, 'n'),
       "is longer than 255 characters as Windows counts them (UTF-16 units), the most a name holds there"},
      {"tab\there", "holds a control character (U+0009), which Windows refuses in names"},
      {"\xE6\x97\xA5:stream", "holds the character :, which Windows refuses in names"},
      {"a\\b", "holds the character \\, which Windows refuses in names"},
      {"trailing.", "ends in a blank or a dot, which Windows drops"},
      {"con.txt", "is a Windows device name (CON, NUL, COM1...), which Windows opens instead of a file"},
  };
  // Each case expects its exact sentence, so rewording a message means changing this table.
  for (const auto& c : cases) EXPECT_EQ(TreeNameProblem(c.name), c.problem) << c.name;
}

TEST(FoldForWindows, FoldsNamesWindowsTakesForOne) {
  EXPECT_EQ(FoldForWindows("ReadMe.txt"), FoldForWindows("README.TXT"));
  EXPECT_EQ(FoldForWindows("\xE9t\xE9"), FoldForWindows("\xC9T\xC9"));  // été, ÉTÉ
  EXPECT_EQ(FoldForWindows("\x9C"), FoldForWindows("\x8C"));           // œ, Œ
  EXPECT_EQ(FoldForWindows("\xFF"), FoldForWindows("\x9F"));           // ÿ, Ÿ
  EXPECT_NE(FoldForWindows("\xF7"), FoldForWindows("\xD7"));           // ÷ and × are not letters
  EXPECT_NE(FoldForWindows("a.txt"), FoldForWindows("b.txt"));
}

}  // namespace
