// The launcher's own words on its command line, for administrators: unpack without installing, keep a
// log, list the words. Each begins with "kelexe:", which no setup program takes for a switch of its own;
// the whole command line still goes on to install.exe.
#pragma once

constexpr int kWordValueSize = 256;

struct LauncherWords {
  wchar_t unpackFolder[kWordValueSize] = {};  // kelexe:unpack=FOLDER: write every file there, start nothing
  wchar_t logFile[kWordValueSize] = {};       // kelexe:log=FILE: append a line per step to the file
  bool help = false;                          // kelexe:help: show the words
  // A "kelexe:" word the launcher does not know, or one without its value or with a value too long: the
  // administrator is shown the words rather than have the launch guess.
  bool unclear = false;
};

// The words among the arguments (what follows the program's path; see OwnArguments). Arguments are
// separated by blanks and tabs; double quotes keep blanks inside one and are removed. A backslash is
// only a backslash, so that "C:\Folder\" is the folder it reads as. The word names take any case; a
// word given twice counts for its last value.
LauncherWords ReadLauncherWords(const wchar_t* arguments);
