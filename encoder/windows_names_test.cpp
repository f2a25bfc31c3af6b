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

TEST(FoldForWindows, FoldsNamesWindowsTakesForOne) {
  EXPECT_EQ(FoldForWindows("ReadMe.txt"), FoldForWindows("README.TXT"));
  EXPECT_EQ(FoldForWindows("\xE9t\xE9"), FoldForWindows("\xC9T\xC9"));  // été, ÉTÉ
  EXPECT_EQ(FoldForWindows("\x9C"), FoldForWindows("\x8C"));           // œ, Œ
  EXPECT_EQ(FoldForWindows("\xFF"), FoldForWindows("\x9F"));           // ÿ, Ÿ
  EXPECT_NE(FoldForWindows("\xF7"), FoldForWindows("\xD7"));           // ÷ and × are not letters
  EXPECT_NE(FoldForWindows("a.txt"), FoldForWindows("b.txt"));
}

}  // namespace
