/*
 * Reads the launcher's command line: IsUnattended looks for auto=1 among the line's first 255
 * characters, and OwnArguments skips the program path and returns a pointer into the same line.
 */
#include "launcher/command_line.h"

#include "support/text_utilities.h"

namespace {
constexpr int kExaminedSize = 256;
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
}  // namespace

bool IsUnattended(const char* commandLine) {
  char examined[kExaminedSize] = {};
  TextCopy(examined, commandLine ? commandLine : "", kExaminedSize);
  return TextFind(examined, "auto=1", true, 0) != 0;
}

const wchar_t* OwnArguments(const wchar_t* commandLine) {
  if (!commandLine) return L"";
  const wchar_t* c = commandLine;
  if (*c == L'"') {
    ++c;
    while (*c != 0 && *c != L'"') ++c;
    if (*c == L'"') ++c;
  } else {
    while (*c != 0 && !IsBlank(*c)) ++c;
  }
  while (IsBlank(*c)) ++c;
  return c;
}
