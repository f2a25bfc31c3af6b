// Starting the unpacked setup programs.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <cstdint>

// ERROR_ELEVATION_REQUIRED, which MinGW's headers lack: the program asks for administrator rights.
constexpr DWORD kErrorElevationRequired = 740;

// The system calls that start programs. Tests replace them: Wine elevates silently, so what real
// Windows does with a program that asks for administrator rights (it refuses to create it, with error
// 740) can only be played through here.
struct ProgramStarter {
  BOOL(WINAPI* createProcess)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                              LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);
  UINT(WINAPI* winExec)(LPCSTR, UINT);
  // ShellExecuteExA, which asks the user's consent where a program needs it.
  BOOL (*shellExecute)(SHELLEXECUTEINFOA*);
};
extern ProgramStarter g_programStarter;

// Reports "Erreur CreateProcess %d" with the Windows error under 101: a program could not be started.
void ReportStartFailure(uint32_t error);

// Starts the program at path (arguments: its command line, or null for its own path) detached from any
// console. 0 when it cannot be started ("Erreur CreateProcess %d" is reported under 101); with wait
// unset, 1 once it has started; with wait set, its exit code, whatever it is, once it has ended, the
// application's messages being served meanwhile. A program that needs administrator rights is started
// through the shell, which asks the user's consent, with the same arguments, in the current folder.
int LaunchAndWait(const char* path, const char* arguments, int wait);

// Starts the program at path, quoted, followed by a blank and the arguments when there are any, with
// WinExec, shown; whether it started is not examined. A program that needs administrator rights is
// started through the shell as LaunchAndWait does.
void RunSetupCommand(const char* path, const char* arguments);
