// The administrator's log of a launch (kelexe:log=FILE): UTF-8 lines appended to a file, each with the
// local time, so that a deployment tool can collect what a silent launch did on a PC. The log is kept in
// English, the language such tools search. Writing it is best effort: a log that cannot be opened or
// written never changes the launch.
#pragma once

#include <cstdint>
#include <type_traits>

// Opens the file for appending, created when missing (a relative path from the current folder, which the
// extraction later changes). Other launchers may log into the same file: each line is written whole at
// its end.
void OpenLaunchLog(const wchar_t* path);

// One line, the time first, then `format` with its values in order: %s a wide text, %a a text in the
// payload's code page (as its names are), %u a number (uint64_t). Nothing without an open log. Log() is
// the way in: it passes every number as uint64_t.
void LogFormat(const char* format, ...);

inline const wchar_t* LogValue(const wchar_t* text) { return text; }
inline const char* LogValue(const char* text) { return text; }
template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
uint64_t LogValue(Number number) {
  return static_cast<uint64_t>(number);
}

template <typename... Values>
void Log(const char* format, Values... values) {
  LogFormat(format, LogValue(values)...);
}
