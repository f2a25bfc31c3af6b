#include "launcher/program_launch.h"

#include "framework/application.h"
#include "framework/report_sinks.h"
#include "support/formatted_text.h"
#include "support/text_utilities.h"

namespace {

constexpr DWORD kPollMilliseconds = 100;
constexpr int kPathSize = 268;  // a folder of 255 characters and a file name
// The quoted program path, a blank and a command line of up to 511 characters: never cut.
constexpr int kCommandSize = kPathSize + 3 + kCommandLineSize;

// shell32 is loaded only for the rare program that needs it: the launcher starts without it, and
// DLLs come from the system folder only.
BOOL ShellExecuteFromShell32(SHELLEXECUTEINFOA* info) {
  using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
  static ShellExecuteExFunction shellExecuteEx = nullptr;
  if (!shellExecuteEx) {
    if (HMODULE shell = LoadLibraryA("shell32.dll"))
      shellExecuteEx = reinterpret_cast<ShellExecuteExFunction>(
          reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteExA")));
  }
  if (!shellExecuteEx) return FALSE;
  return shellExecuteEx(info);
}

// The program through the shell, which asks for the user's consent to run it as administrator; `mask`
// adds SEE_MASK_NOCLOSEPROCESS where the caller waits for it. False with the error in GetLastError.
bool StartThroughShell(const char* path, const char* arguments, ULONG mask, HANDLE* process) {
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, folder);
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // Done before the launcher goes on (it ends soon after); the launcher reports failures itself.
  info.fMask = mask | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = "open";
  info.lpFile = path;
  info.lpParameters = arguments && arguments[0] ? arguments : nullptr;
  info.lpDirectory = folder;
  info.nShow = SW_SHOW;
  if (!g_programStarter.shellExecute(&info)) return false;
  if (process) *process = info.hProcess;
  return true;
}

}  // namespace

ProgramStarter g_programStarter = {CreateProcessA, WinExec, ShellExecuteFromShell32};

void ReportStartFailure(uint32_t error) {
  char text[256];
  FormatText(text, sizeof text, "Erreur CreateProcess %d", error);
  ReportToSinks(kReportProcess, text);
}

int LaunchAndWait(const char* path, const char* arguments, int wait) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.wShowWindow = SW_SHOW;  // not applied: dwFlags leaves the program to open its windows its own way
  PROCESS_INFORMATION started{};
  HANDLE process = nullptr;
  if (g_programStarter.createProcess(path, const_cast<char*>(arguments), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                                     nullptr, nullptr, &startup, &started)) {
    CloseHandle(started.hThread);
    process = started.hProcess;
  } else if (GetLastError() != kErrorElevationRequired ||
             !StartThroughShell(path, arguments, wait ? SEE_MASK_NOCLOSEPROCESS : 0, &process)) {
    ReportStartFailure(GetLastError());
    return 0;
  }
  DWORD exitCode = 1;
  if (wait && process) {
    // The process's end is read from its handle, not from the exit code, so that a program that ends
    // with 259 (STILL_ACTIVE) is not taken for a running one.
    while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
      if (MAIN_INSTANCE* application = CurrentInstance()) {
        application->IdleWait(kPollMilliseconds);
      } else {
        WaitForSingleObject(process, kPollMilliseconds);
      }
    }
    GetExitCodeProcess(process, &exitCode);
  }
  if (process) CloseHandle(process);
  return static_cast<int>(exitCode);
}

void RunSetupCommand(const char* path, const char* arguments) {
  char command[kCommandSize];
  int position = 0;
  // Quoted: temporary paths often hold blanks.
  TextCopy(command, "\"", kCommandSize, &position);
  TextCopy(command, path, kCommandSize, &position);
  TextCopy(command, "\"", kCommandSize, &position);
  if (arguments && arguments[0]) {
    TextCopy(command, " ", kCommandSize, &position);
    TextCopy(command, arguments, kCommandSize, &position);
  }
  // WinExec gives a code of 31 or less when it fails; the system's error tells why.
  if (g_programStarter.winExec(command, SW_SHOW) <= 31 && GetLastError() == kErrorElevationRequired &&
      !StartThroughShell(path, arguments, 0, nullptr))
    ReportStartFailure(GetLastError());
}
