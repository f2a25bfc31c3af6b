/*
 * Uppercases one UTF-16 unit with CharUpperBuffW; supplementary characters pass through unchanged.
 */
#include "support/name_fold.h"

#include <windows.h>

char32_t UpperCase(char32_t c) {
  if (c > 0xFFFF) return c;
  wchar_t unit = static_cast<wchar_t>(c);
  CharUpperBuffW(&unit, 1);
  return static_cast<char32_t>(unit);
}
