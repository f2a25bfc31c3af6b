/*
 * isatty returns 1 only when fd 2 refers to a terminal.
 */
#include <unistd.h>

#include "kelpack/progress.h"

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
