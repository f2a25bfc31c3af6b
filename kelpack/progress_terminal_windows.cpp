#include <windows.h>

#include "kelpack/progress.h"

// A console answers GetConsoleMode; a pipe or a file (a CI log, a redirection, MSYS's terminals) does not.
bool StderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
