#include "launcher/program_launch.h"

#include <windows.h>

#include "framework/application.h"
#include "framework/report_sinks.h"
#include "support/formatted_text.h"

namespace {
constexpr DWORD kPollMilliseconds = 100;
}

int LaunchAndWait(const char* path, const char* arguments, int wait) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.wShowWindow = SW_SHOW;  // not applied: dwFlags leaves the program to open its windows its own way
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(path, const_cast<char*>(arguments), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &process)) {
    char text[256];
    FormatText(text, sizeof text, "Erreur CreateProcess %d", GetLastError());
    ReportToSinks(kReportProcess, text);
    return 0;
  }
  CloseHandle(process.hThread);
  DWORD exitCode = 1;
  if (wait) {
    // The process's end is read from its handle, not from the exit code, so that a program that ends
    // with 259 (STILL_ACTIVE) is not taken for a running one.
    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      if (MAIN_INSTANCE* application = CurrentInstance()) {
        application->IdleWait(kPollMilliseconds);
      } else {
        WaitForSingleObject(process.hProcess, kPollMilliseconds);
      }
    }
    GetExitCodeProcess(process.hProcess, &exitCode);
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

void RunSetupCommand(const char* command) { WinExec(command, SW_SHOW); }
