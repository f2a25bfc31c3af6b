/*
 * Tests both command-line helpers against tables of lines and their expected results.
 */
#include "launcher/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CommandLine, AutoEqualsOneExactlyWithinTheFirst255CharactersIsUnattended) {
  // The 249 x's put auto=1 at characters 250 to 255, the last place it may reach; one more x moves
  // its final 1 to character 256, outside the copied 255.
  const std::string far = std::string(249, 'x') + "auto=1";  // ends at character 255
  const std::string tooFar = std::string(250, 'x') + "auto=1";
  struct Case {
    const char* commandLine;
    bool unattended;
  } const cases[] = {
      {"auto=1", true},        {"/S auto=1 lang=fr", true}, {"xauto=10", true},
      {"AUTO=1", false},       {"auto = 1", false},         {"", false},
      {nullptr, false},        {far.c_str(), true},         {tooFar.c_str(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUnattended(c.commandLine), c.unattended) << (c.commandLine ? c.commandLine : "null");
}

TEST(CommandLine, TheArgumentsFollowTheProgramPathWhole) {
  // Two thousand non-ASCII characters check that the arguments come back whole, whatever their
  // length.
  const std::wstring longArguments = L"/log=" + std::wstring(2000, L'\u0141');
  const std::wstring longLine = L"\"C:\\Users\\\u0141ukasz \u03A9mega\\Setup.exe\" " + longArguments;
  struct Case {
    const wchar_t* commandLine;
    std::wstring arguments;
  } const cases[] = {
      {L"\"C:\\Program Files\\Setup.exe\" /S lang=fr", L"/S lang=fr"},
      {L"\"C:\\a b\\Setup.exe\"", L""},
      {L"\"C:\\a b\\Setup.exe\"  \t auto=1 ", L"auto=1 "},  // blanks after the path go, the arguments' own stay
      {L"\"C:\\a b\\Setup.exe\"/S", L"/S"},
      {L"Setup.exe /S  \"x y\"", L"/S  \"x y\""},
      {L"C:\\Setup.exe\tauto=1", L"auto=1"},
      {L"\"C:\\unclosed /S", L""},
      {L"", L""},
      {nullptr, L""},
      {longLine.c_str(), longArguments},
  };
  // An unclosed quote takes the rest of the line as the path and leaves no arguments.
  for (const Case& c : cases) EXPECT_EQ(std::wstring(OwnArguments(c.commandLine)), c.arguments);
}

}  // namespace
