/*
 * Reports whether standard error is a terminal, through POSIX isatty.
 */
#include <unistd.h>

#include "packer/progress.h"

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
