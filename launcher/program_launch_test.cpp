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
  DWORD createError = 0;      // CreateProcessW fails with this; 0: it starts the program for real
  bool shellSucceeds = true;  // when it does, and is asked for the process, it starts the program for real
  DWORD shellError = 0;

  // Kept as lists so that a second CreateProcessW call would show up in the comparisons.
  std::vector<std::wstring> created, commands;
  // Only the last call's flags are kept.
  DWORD creationFlags = 0, startupFlags = 0;
  WORD show = 0;
  // Tells the tests whether the shell path was taken, and how often.
  int shellCalls = 0;
  // "(none)" stands for a null pointer.
  std::wstring verb, file, parameters, directory;
  // -1 until the shell is called.
  int shellShow = -1;
  ULONG mask = 0;
};
// Global because the played calls are plain function pointers with no context; each test starts
// from a fresh Played.
Played g_played;

// Starts the probe with no command line, detached, whatever the arguments and flags asked for:
// only the process, its exit code and the handles it inherits are real. The thread handle is
// closed, and the process handle is returned, or null on failure.
HANDLE StartForReal(const wchar_t* path) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup, &started))
    return nullptr;
  CloseHandle(started.hThread);
  return started.hProcess;
}

// Records what it was asked, then either fails with createError through SetLastError, as a real
// failure would leave it, or starts the probe.
BOOL WINAPI PlayedCreateProcess(LPCWSTR path, LPWSTR command, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                DWORD flags, LPVOID, LPCWSTR, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started) {
  g_played.created.push_back(path);
  g_played.commands.push_back(command ? command : L"(none)");
  g_played.creationFlags = flags;
  g_played.startupFlags = startup->dwFlags;
  g_played.show = startup->wShowWindow;
  if (g_played.createError) {
    SetLastError(g_played.createError);
    return FALSE;
  }
  started->hProcess = StartForReal(path);
  // No thread handle is given back.
  started->hThread = nullptr;
  return started->hProcess != nullptr;
}

// Declared without WINAPI to match shellExecute's pointer type.
BOOL PlayedShellExecute(SHELLEXECUTEINFOW* info) {
  ++g_played.shellCalls;
  g_played.verb = info->lpVerb ? info->lpVerb : L"(none)";
  g_played.file = info->lpFile;
  g_played.parameters = info->lpParameters ? info->lpParameters : L"(none)";
  g_played.directory = info->lpDirectory ? info->lpDirectory : L"(none)";
  g_played.shellShow = info->nShow;
  g_played.mask = info->fMask;
  if (!g_played.shellSucceeds) {
    // The tests set ERROR_CANCELLED here, what a refused consent gives.
    SetLastError(g_played.shellError);
    return FALSE;
  }
  // A process is started and given back only when SEE_MASK_NOCLOSEPROCESS asks for it; without it
  // nothing runs at all.
  info->hProcess = (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? StartForReal(info->lpFile) : nullptr;
  return TRUE;
}

// The test executable's folder with its trailing backslash, where the probe is copied from:
// "C:\b\t.exe" gives "C:\b\". Without a backslash, npos + 1 wraps to 0 and the result is empty.
std::string BuildFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string full = path;
  return full.substr(0, full.find_last_of('\\') + 1);
}

// Each test runs with the played calls in g_programStarter; the destructor puts back what was
// there.
class ProgramLaunch : public ::testing::Test {
 protected:
  ProgramLaunch() : scratch_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    g_played = Played{};
    g_programStarter = {PlayedCreateProcess, PlayedShellExecute};
    // The probe, as a program of the test's folder that ends with the exit code 3.
    CopyFileW(ScratchFolder::Wide(BuildFolder() + "setup_probe.exe").c_str(), program_.c_str(), FALSE);
    // The exit code 3 that the tests expect back from the probe.
    std::ofstream(scratch_ / "setup.exitcode") << 3;
    // The scratch folder becomes the current folder, which the shell path is expected to pass as
    // lpDirectory.
    SetCurrentDirectoryA(scratch_.path().c_str());
  }
  ~ProgramLaunch() override { g_programStarter = saved_; }

  ScratchFolder scratch_;
  // A folder name that the system's code page cannot write.
  const std::wstring program_ = [this] {
    // Characters outside the system's code page, so only wide calls can reach the program.
    const std::wstring folder = scratch_.widePath() + L"\\\u0141ukasz \u03A9mega";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\setup.exe";
  }();
  ReportRecorder reports_{kReportProcess};
  // Initialised with the other members before the constructor body replaces g_programStarter, so
  // it holds the calls that were there before.
  const ProgramStarter saved_ = g_programStarter;
};

TEST_F(ProgramLaunch, AProgramThatNeedsElevationIsStartedThroughTheShellAndWaitedFor) {
  const std::wstring& program = program_;
  g_played.createError = kErrorElevationRequired;
  // A value other than 0, so the expected 0 shows it was written.
  uint32_t startError = 99;
  EXPECT_EQ(LaunchAndWait(program.c_str(), nullptr, 1, &startError), 3) << "its exit code, as for any program";
  EXPECT_EQ(startError, 0u);
  // CreateProcessW is tried exactly once, before the shell.
  EXPECT_EQ(g_played.created, std::vector<std::wstring>{program});
  ASSERT_EQ(g_played.shellCalls, 1);
  EXPECT_EQ(g_played.verb, L"open");
  EXPECT_EQ(g_played.file, program);
  EXPECT_EQ(g_played.parameters, L"(none)");
  // The folder LaunchAndWait would have left the program with when CreateProcessW had started it.
  EXPECT_EQ(g_played.directory, scratch_.widePath()) << "the folder it would have inherited";
  EXPECT_EQ(g_played.shellShow, SW_SHOW);
  EXPECT_TRUE(g_played.mask & SEE_MASK_NOCLOSEPROCESS) << "its process is asked for, to wait for it";
  EXPECT_TRUE(reports_.reports.empty());

  // The played state is reset before the second call, so its values cannot come from the first.
  g_played = Played{};
  g_played.createError = kErrorElevationRequired;
  EXPECT_EQ(LaunchAndWait(program_.c_str(), L"/quiet", 0), 1) << "not waited for";
  EXPECT_EQ(g_played.parameters, L"/quiet");
  EXPECT_FALSE(g_played.mask & SEE_MASK_NOCLOSEPROCESS);
}

TEST_F(ProgramLaunch, AProgramInAFolderOutsideTheSystemsCodePageStartsForReal) {
  // The system's calls throughout, on a path that the code page cannot write.
  g_programStarter = saved_;
  EXPECT_EQ(LaunchAndWait(program_.c_str(), nullptr, 1), 3);
  EXPECT_TRUE(reports_.reports.empty());
}

TEST_F(ProgramLaunch, TheSystemsShellStartsItAndGivesItsProcess) {
  // The played CreateProcessW refuses with 740, so the system's ShellExecuteExW starts the probe.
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
  // Each case starts from fresh played state and no reports.
  for (const Case& c : cases) {
    g_played = Played{};
    g_played.createError = c.createError;
    g_played.shellSucceeds = c.shellSucceeds;
    // Only the refused-consent case reaches the shell, so only there is this error used.
    g_played.shellError = ERROR_CANCELLED;
    reports_.reports.clear();
    uint32_t startError = 0;
    EXPECT_EQ(LaunchAndWait(program_.c_str(), nullptr, 1, &startError), 0) << c.createError;
    EXPECT_EQ(startError, c.reported);
    EXPECT_EQ(g_played.shellCalls, c.shellCalls) << c.createError;
    // The refused consent reports the shell's error, not 740.
    EXPECT_EQ(reports_.reports, std::vector<std::string>{"Erreur CreateProcess " + std::to_string(c.reported)});
  }
}

TEST_F(ProgramLaunch, TheSetupProgramIsShownWithItsWholeCommandLineAndNotWaitedFor) {
  // Far beyond the 511 characters that the launcher keeps for itself, and outside any code page.
  const std::wstring arguments = L"/S lang=fr /log=\"" + std::wstring(3000, L'\u0141') + L"\"";
  const SetupRun run = RunSetupCommand(program_.c_str(), arguments.c_str());
  EXPECT_EQ(run.startError, 0u);
  EXPECT_FALSE(run.waited) << "left to run";
  EXPECT_EQ(g_played.created, std::vector<std::wstring>{program_}) << "exactly that file, not one found on a search";
  EXPECT_EQ(g_played.commands, std::vector<std::wstring>{L"\"" + program_ + L"\" " + arguments});
  // Only the show flag is set, and no creation flags, unlike LaunchAndWait's detached start.
  EXPECT_EQ(g_played.startupFlags, static_cast<DWORD>(STARTF_USESHOWWINDOW));
  EXPECT_EQ(g_played.show, SW_SHOW);
  EXPECT_EQ(g_played.creationFlags, 0u);

  g_played = Played{};
  // An empty string counts as no arguments.
  EXPECT_EQ(RunSetupCommand(program_.c_str(), L"").startError, 0u);
  EXPECT_EQ(g_played.commands, std::vector<std::wstring>{L"\"" + program_ + L"\""}) << "no blank without arguments";
  EXPECT_TRUE(reports_.reports.empty());
}

TEST_F(ProgramLaunch, TheSetupProgramNeedingElevationGoesThroughTheShellAndIsWaitedFor) {
  g_played.createError = kErrorElevationRequired;
  const SetupRun run = RunSetupCommand(program_.c_str(), L"/S lang=fr");
  EXPECT_EQ(run.startError, 0u);
  EXPECT_TRUE(run.waited);
  ASSERT_EQ(g_played.shellCalls, 1);
  EXPECT_EQ(g_played.verb, L"open");
  EXPECT_EQ(g_played.file, program_) << "the path alone, unquoted";
  EXPECT_EQ(g_played.parameters, L"/S lang=fr");
  EXPECT_EQ(g_played.directory, scratch_.widePath());
  EXPECT_EQ(g_played.shellShow, SW_SHOW);
  // It can inherit nothing: the launcher holds the files for it until it ends.
  EXPECT_TRUE(g_played.mask & SEE_MASK_NOCLOSEPROCESS) << "its process, to wait for it";
  EXPECT_TRUE(reports_.reports.empty());
}

TEST_F(ProgramLaunch, TheSetupProgramGoesOnHoldingTheFilesItInheritsAndOnlyThose) {
  // The system's calls, since only a real process inherits handles.
  g_programStarter = saved_;
  // The probe sleeps, then writes setup.done.
  std::ofstream(scratch_ / "setup.sleep") << 1500;
  // Both files get inheritable handles, so only the list given to RunSetupCommand can keep
  // other.dat from being inherited.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const auto open = [&](const std::string& name) {
    // Creates the file, then reopens it for reading without FILE_SHARE_WRITE, so no one can open
    // it for writing while that handle exists.
    CloseHandle(CreateFileA((scratch_ / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    return CreateFileA((scratch_ / name).c_str(), GENERIC_READ, FILE_SHARE_READ, &inheritable, OPEN_EXISTING, 0,
                       nullptr);
  };
  const auto writable = [&](const std::string& name) {
    HANDLE file = CreateFileA((scratch_ / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    CloseHandle(file);
    return file != INVALID_HANDLE_VALUE;
  };
  HANDLE held = open("held.dll");
  HANDLE other = open("other.dat");  // inheritable too, but not in the list
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const SetupRun run = RunSetupCommand(program_.c_str(), L"/S", false, {&held, 1});
  // Once the launcher's own handles are closed, only the setup program's copy can still block
  // writing.
  CloseHandle(held);
  CloseHandle(other);
  EXPECT_EQ(run.startError, 0u);
  EXPECT_FALSE(run.waited);
  EXPECT_FALSE(writable("held.dll")) << "held by the setup program while it runs";
  EXPECT_TRUE(writable("other.dat")) << "nothing else is inherited";
  // Up to 100 × 50 ms, 5 seconds, for the probe to end after its 1500 ms.
  for (int tries = 0; tries < 100 && GetFileAttributesA((scratch_ / "setup.done").c_str()) == INVALID_FILE_ATTRIBUTES;
       ++tries)
    Sleep(50);
  bool released = false;
  // Up to 40 × 50 ms, 2 seconds more, for the handle to be let go after setup.done appears.
  for (int tries = 0; tries < 40 && !(released = writable("held.dll")); ++tries) Sleep(50);
  EXPECT_TRUE(released) << "let go when the setup program ends";
}

TEST_F(ProgramLaunch, ASetupProgramWaitedForGivesItsExitCode) {
  // Started for real (exit code 3), directly and, when it needs elevation, through the shell.
  for (const DWORD createError : {DWORD{0}, kErrorElevationRequired}) {
    g_played = Played{};
    g_played.createError = createError;
    const SetupRun run = RunSetupCommand(program_.c_str(), L"/S", true);
    EXPECT_EQ(run.startError, 0u) << createError;
    EXPECT_TRUE(run.waited) << createError;
    EXPECT_EQ(run.exitCode, 3u) << createError;
    // The shell is used only when CreateProcessW refused with 740.
    EXPECT_EQ(g_played.shellCalls, createError ? 1 : 0);
    if (createError) {
      EXPECT_TRUE(g_played.mask & SEE_MASK_NOCLOSEPROCESS) << "its process, to wait for it";
    }
  }
  EXPECT_TRUE(reports_.reports.empty());
}

TEST_F(ProgramLaunch, ASetupProgramThatCannotStartSaysWhy) {
  struct Case {
    DWORD createError;
    bool shellSucceeds;
    int shellCalls;
    DWORD returned;
  } const cases[] = {
      {ERROR_FILE_NOT_FOUND, true, 0, ERROR_FILE_NOT_FOUND},
      {ERROR_BAD_EXE_FORMAT, true, 0, ERROR_BAD_EXE_FORMAT},
      {kErrorElevationRequired, false, 1, ERROR_CANCELLED},
  };
  for (const Case& c : cases) {
    g_played = Played{};
    g_played.createError = c.createError;
    g_played.shellSucceeds = c.shellSucceeds;
    g_played.shellError = ERROR_CANCELLED;
    reports_.reports.clear();
    // RunSetupCommand returns the error in startError and also reports it under 101, as
    // LaunchAndWait does.
    EXPECT_EQ(RunSetupCommand(program_.c_str(), L"/S").startError, c.returned);
    EXPECT_EQ(g_played.shellCalls, c.shellCalls) << c.createError;
    EXPECT_EQ(reports_.reports, std::vector<std::string>{"Erreur CreateProcess " + std::to_string(c.returned)});
  }
}

}  // namespace
