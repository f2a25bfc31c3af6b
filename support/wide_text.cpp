/*
 * Appends zero-terminated text in three encodings to a wide-character buffer, and joins a path
 * with a name. Each appender gives the shared Append template a lambda that yields one wide
 * character per call and 0 at the end. Bounds, termination and the position update are therefore
 * handled in one place.
 */
#include "support/wide_text.h"

#include "support/code_page_1252.h"

#include <cstdint>

namespace {

// Appends the characters that `next` gives (0 ends them) at *position, bounded by size.
template <typename Next>
bool Append(wchar_t* destination, int size, int* position, Next next) {
  // Nothing is written when the buffer or position is unusable, so a failed call leaves the
  // destination as it was.
  int i = *position;
  if (!destination || size < 1 || i < 0 || i >= size) return false;
  bool whole = true;
  for (wchar_t c = next(); c != 0; c = next()) {
    // One slot stays free for the terminator: with size 7 and position 3, characters go to 3, 4
    // and 5, and slot 6 gets 0.
    if (i >= size - 1) {
      whole = false;
      break;
    }
    destination[i++] = c;
  }
  destination[i] = 0;
  *position = i;
  return whole;
}

}  // namespace

int WideLen(const wchar_t* text) {
  if (!text) return 0;
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

bool WideAppend(wchar_t* destination, const wchar_t* source, int size, int* position) {
  const wchar_t* s = source;
  // A null source yields 0 at once, so it appends nothing and still counts as whole.
  return Append(destination, size, position, [&s]() -> wchar_t { return s && *s ? *s++ : 0; });
}

bool WideAppendAnsi(wchar_t* destination, const char* ansi, int size, int* position) {
  const char* s = ansi;
  return Append(destination, size, position, [&s]() -> wchar_t {
    return s && *s ? static_cast<wchar_t>(Cp1252Character(static_cast<unsigned char>(*s++))) : 0;
  });
}

bool WideAppendUtf8(wchar_t* destination, const char* utf8, int size, int* position) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
  wchar_t low = 0;  // the second unit of a pair, when one is due
  return Append(destination, size, position, [&]() -> wchar_t {
    if (low) {
      const wchar_t unit = low;
      low = 0;
      return unit;
    }
    if (!s || !*s) return 0;
    const unsigned char lead = *s++;
    if (lead < 0x80) return lead;
    const int extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
    uint32_t c = lead & (0x3Fu >> extra);
    for (int k = 0; k < extra; ++k) {
      // The bad byte is not consumed, so it starts the next character; for "b\xC3" the terminator
      // gives U+FFFD and then the end.
      if ((*s & 0xC0) != 0x80) return 0xFFFD;
      c = c << 6 | (*s++ & 0x3F);
    }
    if (extra == 0 || c > 0x10FFFF) return 0xFFFD;
    if (c < 0x10000) return static_cast<wchar_t>(c);
    c -= 0x10000;
    // For U+1F600, subtracting 0x10000 leaves 0xF600: its top ten bits give 0xD83D, returned now,
    // and its low ten bits give 0xDE00, kept in low for the next call.
    low = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    return static_cast<wchar_t>(0xD800 + (c >> 10));
  });
}

bool WidePathJoin(const wchar_t* path, const wchar_t* name, wchar_t* output, int outputSize) {
  if (!output || outputSize < 1) return false;
  int keep = 0;  // characters of path up to and including its last separator
  for (int i = 0; path && path[i] != 0; ++i)
    if (path[i] == L'\\' || path[i] == L':') keep = i + 1;
  int position = 0;
  bool fits = keep < outputSize;
  for (int i = 0; fits && i < keep; ++i) output[position++] = path[i];
  if (fits) output[position] = 0;
  if (fits && WideAppend(output, name, outputSize, &position)) return true;
  // Any failure clears output, so a caller never gets a cut path.
  output[0] = 0;
  return false;
}
