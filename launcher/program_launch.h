// Starting the unpacked setup programs.
#pragma once

// Starts the program at path (arguments: its command line, or null for its own path) detached from any
// console. 0 when it cannot be started ("Erreur CreateProcess %d" is reported under 101); with wait
// unset, 1 once it has started; with wait set, its exit code, whatever it is, once it has ended, the
// application's messages being served meanwhile.
int LaunchAndWait(const char* path, const char* arguments, int wait);

// Starts the setup command with WinExec, shown; whether it started is not examined.
void RunSetupCommand(const char* command);
