/*
 * Tests LaunchFailure and FailureMessage with the default texts, whose expected messages here are
 * French. The tests check that the first record is kept and gives the exit code. They check that
 * each step's message names the file and folder in the expected form. They also check that without
 * system text the error number follows, and that the whole message is cut to the given size.
 */
#include "launcher/launch_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// `size` may be smaller than the 1024-character array, which tests the cut without a smaller
// buffer.
std::wstring Message(const LaunchFailure& failure, const wchar_t* systemText, int size = 1024) {
  wchar_t text[1024];
  FailureMessage(failure, systemText, text, size);
  return text;
}

TEST(LaunchFailure, TheFirstFailureIsKeptAndIsTheExitCode) {
  LaunchFailure failure;
  EXPECT_FALSE(failure.Failed());
  EXPECT_EQ(failure.ExitCode(), 0u);
  // This second Record is ignored: the step, the name and the exit code (112) all stay those of
  // the first.
  failure.Record(LaunchStep::kWrite, 112, "data.bin", L"C:\\Temp\\tmp_kel");
  failure.Record(LaunchStep::kStart, 2, "install.exe", L"C:\\Temp\\tmp_kel");
  EXPECT_TRUE(failure.Failed());
  EXPECT_EQ(failure.step, LaunchStep::kWrite);
  EXPECT_STREQ(failure.name, L"data.bin");
  EXPECT_EQ(failure.ExitCode(), 112u);

  LaunchFailure withoutError;
  // An empty name and a null folder are accepted, and with error 0 the exit code becomes
  // kGeneralFailure.
  withoutError.Record(LaunchStep::kPrepare, 0, "", nullptr);
  EXPECT_EQ(withoutError.ExitCode(), kGeneralFailure) << "a failure never ends with 0";
}

TEST(LaunchFailure, TheMessageSaysWhatWhereAndWhyInFrench) {
  // A folder holding characters outside code page 1252 shows that the folder reaches the message
  // wide and unchanged.
  const wchar_t* folder = L"C:\\Users\\\u0141ukasz \u03A9mega\\AppData\\Local\\Temp\\tmp_kel";
  struct Case {
    LaunchStep step;
    const char* name;
    std::wstring text;
  } const cases[] = {
      {LaunchStep::kWrite, "donn\xC3\xA9" "es.bin",
       std::wstring(L"Le fichier \u00AB\u00A0donn\u00E9" L"es.bin\u00A0\u00BB n'a pas pu \u00EAtre \u00E9" L"crit dans le dossier :\r\n") +
           folder + L"\r\n\r\nIl n'y a pas assez d'espace sur le disque."},
      {LaunchStep::kStart, "install.exe",
       std::wstring(L"Le programme \u00AB\u00A0install.exe\u00A0\u00BB n'a pas pu \u00EAtre lanc\u00E9 depuis le dossier :\r\n") +
           folder + L"\r\n\r\nIl n'y a pas assez d'espace sur le disque."},
      {LaunchStep::kFolder, "",
       std::wstring(L"Le dossier :\r\n") + folder +
           L"\r\nn'a pas pu \u00EAtre cr\u00E9\u00E9 ni ouvert.\r\n\r\nIl n'y a pas assez d'espace sur le disque."},
      {LaunchStep::kCleanUp, "old.dll",
       std::wstring(L"Le fichier \u00AB\u00A0old.dll\u00A0\u00BB n'a pas pu \u00EAtre supprim\u00E9 du dossier :\r\n") +
           folder + L"\r\n\r\nIl n'y a pas assez d'espace sur le disque."},
      {LaunchStep::kChanged, "install.exe",
       std::wstring(L"Le fichier \u00AB\u00A0install.exe\u00A0\u00BB a \u00E9t\u00E9 modifi\u00E9 par un autre programme "
                    L"dans le dossier :\r\n") +
           folder + L"\r\n\r\nIl n'y a pas assez d'espace sur le disque."},
      {LaunchStep::kDamaged, "data.cab",
       std::wstring(L"Le fichier \u00AB\u00A0" L"data.cab\u00A0\u00BB est endommag\u00E9 dans ce programme d'installation et "
                    L"n'a pas pu \u00EAtre \u00E9" L"crit dans le dossier :\r\n") +
           folder + L"\r\n\r\nIl n'y a pas assez d'espace sur le disque."},
      {LaunchStep::kPrepare, "",
       L"L'installation n'a pas pu \u00EAtre pr\u00E9par\u00E9" L"e.\r\n\r\nIl n'y a pas assez d'espace sur le disque."},
      // A file of the launcher's own (a volume beside it) that failed the preparation, by its path.
      {LaunchStep::kPrepare, "Dravix-1.0-Setup.002",
       std::wstring(L"L'installation n'a pas pu \u00EAtre pr\u00E9par\u00E9" L"e.\r\n\r\n") + folder +
           L"\\Dravix-1.0-Setup.002\r\n\r\nIl n'y a pas assez d'espace sur le disque."},
  };
  // Every case records error 112 with the same system text, so the messages differ only by step
  // and name. The first case's UTF-8 name must come out as its wide form.
  for (const Case& c : cases) {
    LaunchFailure failure;
    failure.Record(c.step, 112, c.name, folder);
    EXPECT_EQ(Message(failure, L"Il n'y a pas assez d'espace sur le disque."), c.text);
  }
}

TEST(LaunchFailure, WithoutTheSystemsTextTheErrorsNumberAndCutToTheBuffer) {
  LaunchFailure failure;
  // This value is above INT32_MAX; printed through %u it appears whole, not negative.
  failure.Record(LaunchStep::kStart, 3221225477u, "install.exe", L"C:\\T\\tmp_kel");
  EXPECT_EQ(Message(failure, L""), L"Le programme \u00AB\u00A0install.exe\u00A0\u00BB n'a pas pu \u00EAtre lanc\u00E9 depuis le "
                                   L"dossier :\r\nC:\\T\\tmp_kel\r\n\r\nErreur 3221225477");
  // Size 14 leaves room for 13 characters and the terminator, which cuts the message right after
  // "Le programme ".
  EXPECT_EQ(Message(failure, nullptr, 14), L"Le programme ");
  // A default LaunchFailure has step kNone, so only the terminator written at text[0] remains.
  EXPECT_EQ(Message(LaunchFailure{}, L"text"), L"") << "nothing failed, nothing to say";
}

}  // namespace
