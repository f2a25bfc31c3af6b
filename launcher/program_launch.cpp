#include "launcher/program_launch.h"

#include "archive/memory_block.h"
#include "framework/application.h"
#include "framework/report_sinks.h"
#include "support/formatted_text.h"
#include "support/wide_text.h"

namespace {

constexpr DWORD kPollMilliseconds = 100;
// The longest command line that the system takes, terminator included.
constexpr int kCommandLineLimit = 32768;

// shell32 is loaded only for the rare program that needs it: the launcher starts without it, and
// DLLs come from the system folder only.
BOOL ShellExecuteFromShell32(SHELLEXECUTEINFOW* info) {
  using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
  static ShellExecuteExFunction shellExecuteEx = nullptr;
  if (!shellExecuteEx) {
    if (HMODULE shell = LoadLibraryA("shell32.dll"))
      shellExecuteEx = reinterpret_cast<ShellExecuteExFunction>(
          reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteExW")));
  }
  if (!shellExecuteEx) return FALSE;
  return shellExecuteEx(info);
}

// The program through the shell, which asks for the user's consent to run it as administrator; `mask`
// adds SEE_MASK_NOCLOSEPROCESS where the caller waits for it. False with the error in GetLastError.
bool StartThroughShell(const wchar_t* path, const wchar_t* arguments, ULONG mask, HANDLE* process) {
  wchar_t folder[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH + 1, folder);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Done before the launcher goes on (it ends soon after); the launcher reports failures itself.
  info.fMask = mask | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = path;
  info.lpParameters = arguments && arguments[0] ? arguments : nullptr;
  info.lpDirectory = folder;
  info.nShow = SW_SHOW;
  if (!g_programStarter.shellExecute(&info)) return false;
  if (process) *process = info.hProcess;
  return true;
}

// The program's exit code once it has ended, the application's messages served meanwhile. The end is
// read from the handle, not from the exit code, so that a program that ends with 259 (STILL_ACTIVE) is
// not taken for a running one.
DWORD ExitCodeOnceEnded(HANDLE process) {
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    if (MAIN_INSTANCE* application = CurrentInstance()) {
      application->IdleWait(kPollMilliseconds);
    } else {
      WaitForSingleObject(process, kPollMilliseconds);
    }
  }
  DWORD exitCode = 1;
  GetExitCodeProcess(process, &exitCode);
  return exitCode;
}

// Reported, and given back as the error: never 0, so that a failure never passes for a start.
uint32_t StartFailure(DWORD error) {
  if (error == 0) error = ERROR_GEN_FAILURE;
  ReportStartFailure(error);
  return error;
}

}  // namespace

ProgramStarter g_programStarter = {CreateProcessW, ShellExecuteFromShell32};

void ReportStartFailure(uint32_t error) {
  char text[256];
  FormatText(text, sizeof text, "Erreur CreateProcess %d", error);
  ReportToSinks(kReportProcess, text);
}

int LaunchAndWait(const wchar_t* path, const wchar_t* arguments, int wait, uint32_t* startError) {
  if (startError) *startError = 0;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.wShowWindow = SW_SHOW;  // not applied: dwFlags leaves the program to open its windows its own way
  PROCESS_INFORMATION started{};
  HANDLE process = nullptr;
  if (g_programStarter.createProcess(path, const_cast<wchar_t*>(arguments), nullptr, nullptr, FALSE,
                                     DETACHED_PROCESS, nullptr, nullptr, &startup, &started)) {
    CloseHandle(started.hThread);
    process = started.hProcess;
  } else if (GetLastError() != kErrorElevationRequired ||
             !StartThroughShell(path, arguments, wait ? SEE_MASK_NOCLOSEPROCESS : 0, &process)) {
    const uint32_t error = StartFailure(GetLastError());
    if (startError) *startError = error;
    return 0;
  }
  const DWORD exitCode = wait && process ? ExitCodeOnceEnded(process) : 1;
  if (process) CloseHandle(process);
  return static_cast<int>(exitCode);
}

SetupRun RunSetupCommand(const wchar_t* path, const wchar_t* arguments, bool wait) {
  SetupRun run;
  const int length = WideLen(path) + 3 + WideLen(arguments) + 1;
  if (length > kCommandLineLimit) {
    run.startError = StartFailure(ERROR_FILENAME_EXCED_RANGE);
    return run;
  }
  CtMem block(static_cast<int32_t>(length * sizeof(wchar_t)));
  wchar_t* command = reinterpret_cast<wchar_t*>(block.data());
  if (!command) {
    run.startError = StartFailure(ERROR_NOT_ENOUGH_MEMORY);
    return run;
  }
  int position = 0;
  // Quoted: temporary paths often hold blanks.
  WideAppend(command, L"\"", length, &position);
  WideAppend(command, path, length, &position);
  WideAppend(command, L"\"", length, &position);
  if (arguments && arguments[0]) {
    WideAppend(command, L" ", length, &position);
    WideAppend(command, arguments, length, &position);
  }
  // As WinExec starts a program: shown, its windows its own.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION started{};
  HANDLE process = nullptr;
  if (g_programStarter.createProcess(path, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &started)) {
    CloseHandle(started.hThread);
    process = started.hProcess;
  } else if (GetLastError() != kErrorElevationRequired ||
             !StartThroughShell(path, arguments, wait ? SEE_MASK_NOCLOSEPROCESS : 0, &process)) {
    run.startError = StartFailure(GetLastError());
    return run;
  }
  if (wait && process) {
    run.exitCode = ExitCodeOnceEnded(process);
    run.waited = true;
  }
  if (process) CloseHandle(process);
  return run;
}
