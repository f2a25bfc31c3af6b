/*
 * Implements the single-byte text helpers over a fold table built at compile time. TextAfter and
 * KeyLine build on TextFind, and PathJoin appends through TextCopy's running position.
 */
#include "support/text_utilities.h"

namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 'a' + 'A');

  struct Group {
    unsigned char letter;
    std::array<unsigned char, 7> codes;  // OEM 437 accented forms; 0 marks an unused slot
  };
  // Groups with fewer than seven codes are padded with 0; the listed codes total 7+3+5+4+2+5+5+1 =
  // 32.
  constexpr Group kAccents[] = {
      {'A', {0x83, 0x84, 0x85, 0x86, 0x8E, 0x8F, 0xA0}},
      {'C', {0x80, 0x87, 0x9B}},
      {'E', {0x82, 0x88, 0x89, 0x8A, 0x90}},
      {'I', {0x8B, 0x8C, 0x8D, 0xA1}},
      {'N', {0xA4, 0xA5}},
      {'O', {0x93, 0x94, 0x95, 0x99, 0xA2}},
      {'U', {0x81, 0x96, 0x97, 0x9A, 0xA3}},
      {'Y', {0x98}},
  };
  // Padding zeros are skipped so that byte 0, the terminator, keeps folding to 0.
  for (const Group& group : kAccents)
    for (unsigned char code : group.codes)
      if (code != 0) table[code] = group.letter;
  return table;
}

// Indexes the table by unsigned value, so bytes of 0x80 and above never become negative indexes
// where char is signed.
inline unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

}  // namespace

constinit const std::array<unsigned char, 256> kFoldTable = MakeFoldTable();

int TextLen(const char* text) {
  if (!text) return 0;
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

int TextCat(char* destination, const char* source) {
  if (!destination || !source) return 0;
  int end = TextLen(destination);
  for (int i = 0; source[i] != 0; ++i) destination[end++] = source[i];
  destination[end] = 0;
  return end;
}

int TextCopy(char* destination, const char* source, int size, int* position) {
  if (!destination || !source) return 0;
  int i = position ? *position : 0;
  if (size < 1 || i < 0 || i >= size) return i;
  // Stops at size - 1, leaving room for the terminator: with size 5 and "0123456789", four bytes
  // are stored and 4 is returned.
  for (const char* s = source; i < size - 1 && *s != 0; ++s) destination[i++] = *s;
  destination[i] = 0;
  if (position) *position = i;
  return i;
}

int TextEqualN(int n, const char* first, const char* second) {
  if (n <= 0) return 1;
  if (!first || !second) return 0;
  for (int k = 0; k < n; ++k)
    if (first[k] != second[k]) return 0;
  return 1;
}

int TextFind(const char* text, const char* key, bool exact, int length) {
  if (!text || !key) return 0;
  if (length == 0) length = TextLen(text);
  const int keyLength = TextLen(key);
  // A key longer than the area can never fit; the loop bound p + keyLength <= length keeps every
  // read inside the area.
  if (keyLength > length) return 0;
  for (int p = 0; p + keyLength <= length; ++p) {
    int j = 0;
    if (exact) {
      while (j < keyLength && key[j] == text[p + j]) ++j;
    } else {
      while (j < keyLength && kFoldTable[Byte(key[j])] == kFoldTable[Byte(text[p + j])]) ++j;
    }
    // 1-based: ".ist" in "SETUP.IST" matches at index 5 and returns 6.
    if (j == keyLength) return p + 1;
  }
  return 0;
}

const char* TextAfter(const char* text, const char* key, bool exact, int length) {
  const int position = TextFind(text, key, exact, length);
  if (position == 0) return nullptr;
  // Back to 0-based, then past the key: "Install=" found at position 10 gives text + 9 + 8.
  return text + (position - 1) + TextLen(key);
}

int KeyLine(const char* text, int length, const char* key, char* output, int outputSize) {
  if (!output || outputSize < 1) return 0;
  output[0] = 0;
  const char* value = TextAfter(text, key, false, length);
  if (!value) return 0;
  // A given length bounds the area: the value ends there even without a terminator.
  const char* end = text + (length != 0 ? length : TextLen(text));
  int stored = 0;
  for (const char* p = value; p < end && *p != 0 && *p != '\r' && *p != '\n'; ++p) {
    if (stored + 1 < outputSize) output[stored++] = *p;
  }
  output[stored] = 0;
  return stored;
}

bool PathJoin(const char* path, const char* name, char* output, int outputSize) {
  if (!output || outputSize < 1) return false;
  output[0] = 0;
  int keep = 0;  // bytes of path up to and including its last separator
  for (int i = 0; path && path[i] != 0; ++i)
    if (path[i] == '\\' || path[i] == ':') keep = i + 1;
  // Example: path "C:\d\*" keeps 5 bytes; name "ab" gives 5 + 2 = 7, below an output of 8, so it
  // fits, while "abc" gives 8 and is refused.
  if (keep + TextLen(name) >= outputSize) return false;
  for (int i = 0; i < keep; ++i) output[i] = path[i];
  output[keep] = 0;
  int position = keep;
  TextCopy(output, name ? name : "", outputSize, &position);
  return true;
}
