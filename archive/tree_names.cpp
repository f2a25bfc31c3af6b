#include "archive/tree_names.h"

#include "support/code_page_1252.h"

namespace {

char32_t UpperAscii(char32_t c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

// Whether the name's stem (before its first dot, blanks at its end left out) is a device's: Windows opens
// the device whatever folder or extension goes with it.
bool IsDeviceName(const uint8_t* name, const uint8_t* end) {
  char32_t stem[8];
  int length = 0;
  const uint8_t* at = name;
  char32_t c = 0;
  while (at < end && NextUtf8Character(&at, end, &c) && c != '.') {
    if (length == 8) return false;
    stem[length++] = UpperAscii(c);
  }
  while (length > 0 && stem[length - 1] == ' ') --length;
  const auto is = [&](const char* word) {
    int i = 0;
    for (; word[i]; ++i)
      if (i >= length || stem[i] != static_cast<unsigned char>(word[i])) return false;
    return i == length;
  };
  if (is("CON") || is("PRN") || is("AUX") || is("NUL") || is("CONIN$") || is("CONOUT$")) return true;
  if (length != 4 || !((stem[0] == 'C' && stem[1] == 'O' && stem[2] == 'M') ||
                       (stem[0] == 'L' && stem[1] == 'P' && stem[2] == 'T')))
    return false;
  // A digit, or the superscript one, two or three, which Windows takes for the digit there.
  const char32_t digit = stem[3];
  return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

}  // namespace

bool NextUtf8Character(const uint8_t** at, const uint8_t* end, char32_t* c) {
  // The least character each length carries: a longer form would give one name two spellings, and a name
  // checked in one spelling could pass in another.
  static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  const uint8_t* p = *at;
  if (p >= end) return false;
  const uint8_t lead = *p;
  const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || end - p <= extra) return false;
  char32_t value = extra == 0 ? lead : lead & (0x3Fu >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((p[k] & 0xC0) != 0x80) return false;
    value = value << 6 | (p[k] & 0x3F);
  }
  // Surrogates are halves of a UTF-16 pair, no characters of their own.
  if (value < kLeast[extra] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
  *c = value;
  *at = p + extra + 1;
  return true;
}

TreeNameFault CheckTreeName(const uint8_t* name, uint32_t bytes, uint32_t* units) {
  const uint8_t* const end = name + bytes;
  if (bytes == 0) return TreeNameFault::kEmpty;
  uint32_t count = 0;
  TreeNameFault fault = TreeNameFault::kNone;
  char32_t c = 0;
  for (const uint8_t* at = name; at < end;) {
    if (!NextUtf8Character(&at, end, &c)) return TreeNameFault::kNotUtf8;
    count += c > 0xFFFF ? 2 : 1;
    // The first fault of the others is told, once the name is known to be UTF-8.
    if (fault != TreeNameFault::kNone) continue;
    if (c < 0x20 || c == 0x7F) {
      fault = TreeNameFault::kControl;
    } else if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
               c == '|') {
      fault = TreeNameFault::kReserved;
    }
  }
  if (units) *units = count;
  if (fault != TreeNameFault::kNone) return fault;
  if (count > kTreeNameMaxUnits) return TreeNameFault::kTooLong;
  if ((bytes == 1 && name[0] == '.') || (bytes == 2 && name[0] == '.' && name[1] == '.')) return TreeNameFault::kDots;
  if (c == ' ' || c == '.') return TreeNameFault::kTrailing;
  if (IsDeviceName(name, end)) return TreeNameFault::kDevice;
  return TreeNameFault::kNone;
}

void TreeNameAnsi(const uint8_t* name, uint32_t bytes, char* out, int32_t size) {
  const uint8_t* const end = name + bytes;
  int32_t length = 0;
  char32_t c = 0;
  while (length < size - 1 && name < end) {
    unsigned char byte = '?';
    if (!NextUtf8Character(&name, end, &c)) {
      ++name;
    } else if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      byte = static_cast<unsigned char>(c);
    } else {
      for (int b = 0x80; b < 0xA0; ++b)
        if (Cp1252Character(static_cast<unsigned char>(b)) == c) byte = static_cast<unsigned char>(b);
    }
    out[length++] = static_cast<char>(byte);
  }
  out[length] = 0;
}
