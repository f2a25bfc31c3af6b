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
  BOOL(WINAPI* createProcess)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                              LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
  // ShellExecuteExW, which asks the user's consent where a program needs it.
  BOOL (*shellExecute)(SHELLEXECUTEINFOW*);
};
extern ProgramStarter g_programStarter;

// Reports "Erreur CreateProcess %d" with the Windows error under 101: a program could not be started.
void ReportStartFailure(uint32_t error);

// Starts the program at path (arguments: its command line, or null for its own path) detached from any
// console. 0 when it cannot be started ("Erreur CreateProcess %d" is reported under 101, and
// *startError, when given, receives the Windows error); with wait unset, 1 once it has started; with
// wait set, its exit code, whatever it is, once it has ended, the application's messages being served
// meanwhile. A program that needs administrator rights is started through the shell, which asks the
// user's consent, with the same arguments, in the current folder.
int LaunchAndWait(const wchar_t* path, const wchar_t* arguments, int wait, uint32_t* startError = nullptr);

// What became of the setup program: the Windows error when it could not be started (0 when it was);
// when it was waited for, its exit code.
struct SetupRun {
  uint32_t startError = 0;
  bool waited = false;
  uint32_t exitCode = 0;
};

// Handles that the setup program is to inherit, and only those: the files the launcher holds, which it
// then goes on holding after the launcher has ended. Inheritable handles, `count` of them.
struct InheritedHandles {
  const HANDLE* handles = nullptr;
  int count = 0;
};

// Starts the program at path as the setup program is started: shown, its command line the quoted path
// followed by a blank and the arguments when there are any (taken whole, however long), inheriting the
// `inherited` handles (on Windows Vista and later; before, none). Without wait it is left to run; with
// wait it is waited for, the application's messages being served meanwhile, and its exit code read. A
// program that needs administrator rights is started through the shell as LaunchAndWait does; such a
// program can inherit nothing, so it is always waited for (when the shell gives its process), and the
// launcher holds what it holds until it ends. A start failure is also reported under 101.
SetupRun RunSetupCommand(const wchar_t* path, const wchar_t* arguments, bool wait = false,
                         InheritedHandles inherited = {});
