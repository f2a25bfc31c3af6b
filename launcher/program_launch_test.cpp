// Starting programs, with the system calls played by the test: real Windows refuses to create a program
// that asks for administrator rights (740), which Wine never does.
#include "launcher/program_launch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/testing/report_recorder.h"
#include "support/testing/scratch_folder_windows.h"

namespace {

// What the played calls saw, and what they answer.
struct Played {
  DWORD createError = 0;      // CreateProcessA fails with this; 0: it starts the program for real
  UINT winExecResult = 33;    // above 31: started
  DWORD winExecError = 0;
  bool shellSucceeds = true;  // when it does, and is asked for the process, it starts the program for real
  DWORD shellError = 0;

  std::vector<std::string> created, executed;
  int shellCalls = 0;
  std::string verb, file, parameters, directory;
  int show = -1;
  ULONG mask = 0;
};
Played g_played;

HANDLE StartForReal(const char* path) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(path, nullptr, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup, &started))
    return nullptr;
  CloseHandle(started.hThread);
  return started.hProcess;
}

BOOL WINAPI PlayedCreateProcess(LPCSTR path, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                                LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION started) {
  g_played.created.push_back(path);
  if (g_played.createError) {
    SetLastError(g_played.createError);
    return FALSE;
  }
  started->hProcess = StartForReal(path);
  started->hThread = nullptr;
  return started->hProcess != nullptr;
}

UINT WINAPI PlayedWinExec(LPCSTR command, UINT) {
  g_played.executed.push_back(command);
  SetLastError(g_played.winExecError);
  return g_played.winExecResult;
}

BOOL PlayedShellExecute(SHELLEXECUTEINFOA* info) {
  ++g_played.shellCalls;
  g_played.verb = info->lpVerb ? info->lpVerb : "(none)";
  g_played.file = info->lpFile;
  g_played.parameters = info->lpParameters ? info->lpParameters : "(none)";
  g_played.directory = info->lpDirectory ? info->lpDirectory : "(none)";
  g_played.show = info->nShow;
  g_played.mask = info->fMask;
  if (!g_played.shellSucceeds) {
    SetLastError(g_played.shellError);
    return FALSE;
  }
  info->hProcess = (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? StartForReal(info->lpFile) : nullptr;
  return TRUE;
}

std::string BuildFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string full = path;
  return full.substr(0, full.find_last_of('\\') + 1);
}

class ProgramLaunch : public ::testing::Test {
 protected:
  ProgramLaunch() : scratch_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    g_played = Played{};
    g_programStarter = {PlayedCreateProcess, PlayedWinExec, PlayedShellExecute};
    // The probe, as a program of the test's folder that ends with the exit code 3.
    CopyFileA((BuildFolder() + "setup_probe.exe").c_str(), program_.c_str(), FALSE);
    std::ofstream(scratch_ / "setup.exitcode") << 3;
    SetCurrentDirectoryA(scratch_.path().c_str());
  }
  ~ProgramLaunch() override { g_programStarter = saved_; }

  ScratchFolder scratch_;
  const std::string program_ = scratch_ / "setup.exe";
  ReportRecorder reports_{kReportProcess};
  const ProgramStarter saved_ = g_programStarter;
};

TEST_F(ProgramLaunch, AProgramThatNeedsElevationIsStartedThroughTheShellAndWaitedFor) {
  g_played.createError = kErrorElevationRequired;
  EXPECT_EQ(LaunchAndWait(program_.c_str(), nullptr, 1), 3) << "its exit code, as for any program";
  EXPECT_EQ(g_played.created, std::vector<std::string>{program_});
  ASSERT_EQ(g_played.shellCalls, 1);
  EXPECT_EQ(g_played.verb, "open");
  EXPECT_EQ(g_played.file, program_);
  EXPECT_EQ(g_played.parameters, "(none)");
  EXPECT_EQ(g_played.directory, scratch_.path()) << "the folder it would have inherited";
  EXPECT_EQ(g_played.show, SW_SHOW);
  EXPECT_TRUE(g_played.mask & SEE_MASK_NOCLOSEPROCESS) << "its process is asked for, to wait for it";
  EXPECT_TRUE(reports_.reports.empty());

  g_played = Played{};
  g_played.createError = kErrorElevationRequired;
  EXPECT_EQ(LaunchAndWait(program_.c_str(), "/quiet", 0), 1) << "not waited for";
  EXPECT_EQ(g_played.parameters, "/quiet");
  EXPECT_FALSE(g_played.mask & SEE_MASK_NOCLOSEPROCESS);
}

TEST_F(ProgramLaunch, TheSystemsShellStartsItAndGivesItsProcess) {
  g_programStarter.shellExecute = saved_.shellExecute;
  g_played.createError = kErrorElevationRequired;
  EXPECT_EQ(LaunchAndWait(program_.c_str(), nullptr, 1), 3);
  EXPECT_TRUE(reports_.reports.empty());
}

TEST_F(ProgramLaunch, OtherFailuresAndARefusedConsentStopAsBefore) {
  struct Case {
    DWORD createError;
    bool shellSucceeds;
    DWORD reported;
    int shellCalls;
  } const cases[] = {
      {ERROR_FILE_NOT_FOUND, true, ERROR_FILE_NOT_FOUND, 0},
      {ERROR_ACCESS_DENIED, true, ERROR_ACCESS_DENIED, 0},
      {ERROR_BAD_EXE_FORMAT, true, ERROR_BAD_EXE_FORMAT, 0},
      {kErrorElevationRequired, false, ERROR_CANCELLED, 1},  // the user said no
  };
  for (const Case& c : cases) {
    g_played = Played{};
    g_played.createError = c.createError;
    g_played.shellSucceeds = c.shellSucceeds;
    g_played.shellError = ERROR_CANCELLED;
    reports_.reports.clear();
    EXPECT_EQ(LaunchAndWait(program_.c_str(), nullptr, 1), 0) << c.createError;
    EXPECT_EQ(g_played.shellCalls, c.shellCalls) << c.createError;
    EXPECT_EQ(reports_.reports, std::vector<std::string>{"Erreur CreateProcess " + std::to_string(c.reported)});
  }
}

TEST_F(ProgramLaunch, TheSetupProgramNeedingElevationGoesThroughTheShell) {
  g_played.winExecResult = ERROR_BAD_FORMAT;  // what WinExec gives for errors above 31
  g_played.winExecError = kErrorElevationRequired;
  RunSetupCommand(program_.c_str(), "/S lang=fr");
  EXPECT_EQ(g_played.executed, std::vector<std::string>{"\"" + program_ + "\" /S lang=fr"});
  ASSERT_EQ(g_played.shellCalls, 1);
  EXPECT_EQ(g_played.verb, "open");
  EXPECT_EQ(g_played.file, program_) << "the path alone, unquoted";
  EXPECT_EQ(g_played.parameters, "/S lang=fr");
  EXPECT_EQ(g_played.directory, scratch_.path());
  EXPECT_EQ(g_played.show, SW_SHOW);
  EXPECT_FALSE(g_played.mask & SEE_MASK_NOCLOSEPROCESS) << "nobody waits for it";
  EXPECT_TRUE(reports_.reports.empty());
}

TEST_F(ProgramLaunch, TheSetupProgramTakesTheShellOnlyForElevation) {
  struct Case {
    UINT result;
    DWORD error;
  } const cases[] = {
      {ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {ERROR_BAD_FORMAT, ERROR_BAD_EXE_FORMAT},
      {33, kErrorElevationRequired},  // started: an error left over from earlier does not count
  };
  for (const Case& c : cases) {
    g_played = Played{};
    g_played.winExecResult = c.result;
    g_played.winExecError = c.error;
    RunSetupCommand(program_.c_str(), "");
    EXPECT_EQ(g_played.executed, std::vector<std::string>{"\"" + program_ + "\""}) << "no blank without arguments";
    EXPECT_EQ(g_played.shellCalls, 0) << c.result;
  }
  EXPECT_TRUE(reports_.reports.empty()) << "a setup program that does not start goes unnoticed, as before";
}

}  // namespace
