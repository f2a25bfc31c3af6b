// The launcher's command line: whether it runs unattended, and what it passes on to the setup program.
#pragma once

// True when "auto=1" (exactly) stands within the first 255 characters of the command line: the
// confirmation is given for the user, and nobody is there to read a message.
bool IsUnattended(const char* commandLine);

// The arguments of a process's command line (as GetCommandLineW gives it): what follows the program
// path, quoted or not, and the blanks after it; the arguments themselves are taken whole, as the
// system gave them. The path is the first quoted text when the line starts with a quote (up to the
// closing quote, or the end), else the text up to the first blank or tab.
const wchar_t* OwnArguments(const wchar_t* commandLine);
