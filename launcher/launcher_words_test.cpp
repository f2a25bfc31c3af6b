/*
 * Checks ReadLauncherWords against a table of command lines, each with the unpack folder, log
 * file, help and unclear flag it should give. The table covers a setup program's own switches
 * being ignored, quotes and tabs, names in any case, a repeated word keeping its last value, and
 * values at and past the size limit.
 */
#include "launcher/launcher_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LauncherWords, TheWordsAreFoundAmongTheSetupProgramsOwnArguments) {
  // 255 characters, one under kWordValueSize, so the value fits with its terminator.
  const std::wstring longest = std::wstring(kWordValueSize - 1, L'd');
  // A 256-character value: TakeValue refuses it, although the 270-character argument is not cut.
  const std::wstring tooLong = L"kelexe:unpack=" + std::wstring(kWordValueSize, L'd');
  struct Case {
    std::wstring arguments;
    std::wstring unpack, log;
    bool help, unclear;
  } const cases[] = {
      {L"", L"", L"", false, false},
      {L"/S auto=1 /log=x.txt unpack=here", L"", L"", false, false},  // a setup program's own switches
      {L"kelexe:unpack=C:\\Deploy", L"C:\\Deploy", L"", false, false},
      {L"auto=1 \"kelexe:unpack=C:\\\u0141ukasz \u03A9mega\\\" /S", L"C:\\\u0141ukasz \u03A9mega\\", L"", false, false},
      {L"kelexe:unpack=\"out dir\"\tKELEXE:LOG=\"C:\\logs\\a b.log\"", L"out dir", L"C:\\logs\\a b.log", false, false},
      {L"Kelexe:Help", L"", L"", true, false},
      {L"kelexe:unpack=a kelexe:unpack=b", L"b", L"", false, false},
      {L"kelexe:unpack=" + longest, longest, L"", false, false},
      // What the launcher cannot follow: shown the words rather than guessed at.
      {L"kelexe:unpack=", L"", L"", false, true},
      {L"kelexe:log=\"\"", L"", L"", false, true},
      {L"kelexe:unpack", L"", L"", false, true},
      {L"kelexe:helpme", L"", L"", false, true},
      {L"kelexe:extract=C:\\x", L"", L"", false, true},
      {tooLong, L"", L"", false, true},
  };
  for (const Case& c : cases) {
    const LauncherWords words = ReadLauncherWords(c.arguments.c_str());
    // Only for the failure message: each wide character is narrowed, so characters beyond ASCII
    // are not shown as written.
    const std::string shown(c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(std::wstring(words.unpackFolder), c.unpack) << shown;
    EXPECT_EQ(std::wstring(words.logFile), c.log) << shown;
    EXPECT_EQ(words.help, c.help) << shown;
    EXPECT_EQ(words.unclear, c.unclear) << shown;
  }
  // A null command line reads as an empty one.
  EXPECT_FALSE(ReadLauncherWords(nullptr).unclear);
}

}  // namespace
