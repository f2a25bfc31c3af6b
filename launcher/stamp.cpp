/*
 * Finds and reads identification stamps: a 0xFF and a "*...*!" marker word are searched for in a
 * byte area, and LoadStamp copies the text from the marker on into SERIAL_REF. NextField steps
 * over '!' separators and GetField uses it to skip the marker and reference fields before matching
 * keyed fields. FormatProgramTitle reads the version out of the "Z000" field to build the window
 * title.
 */
#include "launcher/stamp.h"

#include "support/formatted_text.h"
#include "support/text_utilities.h"

// 0xFF, the marker "*X_MED*!", 16 reference digits, "!", the keyed field "Z000" and its 22-character
// value: maker KEL0, product QURM, 00, version 1.0a, VC, 000000.
const unsigned char kProgramStamp[53] = {
    0xFF, '*', 'X', '_', 'M', 'E', 'D', '*', '!', '2', '0', '2', '6', '1', '2', '1', '2', '0', '0', '0', '0',
    '0', '0', '0', '1', '!', 'Z', '0', '0', '0', 'K', 'E', 'L', '0', 'Q', 'U', 'R', 'M', '0', '0', '1', '.',
    '0', 'a', 'V', 'C', '0', '0', '0', '0', '0', '0', 0};

namespace {

constexpr int kMaxMarkerLength = 24;
constexpr char kVersionKey[] = "Z000";
constexpr int kValueLength = 22;

bool IsMarkerCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '*';
}

}  // namespace

int IsMarkerWord(const unsigned char* area, int32_t start, int32_t limit) {
  // Stops after 24 characters or at limit, so a marker that would need more is not a marker.
  for (int32_t j = 0; start + j < limit && j < kMaxMarkerLength; ++j) {
    const unsigned char c = area[start + j];
    if (!IsMarkerCharacter(c)) return 0;
    // j > 4 means the closing "*" is at least 5 places past the opening one, and the "!" is only
    // read while it is below limit.
    if (j > 4 && c == '*' && start + j + 1 < limit && area[start + j + 1] == '!') return 1;
  }
  return 0;
}

const unsigned char* FindStampMarker(const unsigned char* area, int32_t scanLength, int32_t limit) {
  // With limit below 1 not even area[0] may be read.
  if (!area || limit < 1) return nullptr;
  int32_t i = 0;
  for (;;) {
    while (area[i] != 0xFF) {
      ++i;
      // scanLength is only checked after a step, so with 0 only a 0xFF at area[0] can be found.
      if (i >= scanLength || i + 1 >= limit) return nullptr;
    }
    // Steps past the 0xFF; a failed candidate is searched on from the character after it.
    ++i;
    if (i >= limit) return nullptr;
    if (area[i] == '*' && IsMarkerWord(area, i, limit)) return area + i;
  }
}

int SERIAL_REF::LoadStamp(const unsigned char* source, int32_t scanLength, int32_t limit) {
  if (!source) {
    source = kProgramStamp;
    // The program's own stamp is never read past its 53 bytes, whatever limit was given;
    // scanLength is not capped.
    if (limit > static_cast<int32_t>(sizeof kProgramStamp)) limit = sizeof kProgramStamp;
  }
  const unsigned char* marker = FindStampMarker(source, scanLength, limit);
  // found is set even when no marker is found, then to null.
  found = reinterpret_cast<const char*>(marker);
  text[0] = 0;
  if (!marker) return 0;
  int32_t length = 0;
  // The copy stops at a NUL, at limit or at 511 characters, whichever comes first.
  for (const unsigned char* p = marker; p < source + limit && *p != 0 && length < kTextSize - 1; ++p)
    text[length++] = static_cast<char>(*p);
  text[length] = 0;
  return 1;
}

const char* SERIAL_REF::NextField(const char* cursor) const {
  const char* p = cursor ? cursor : text;
  while (*p != 0 && *p != '!') ++p;
  // At the end of the text the cursor stays on the terminator, which the callers test for.
  return *p == '!' ? p + 1 : p;
}

int SERIAL_REF::GetField(const char* key, char* output, int32_t maxLength) const {
  output[0] = 0;
  // For a text "*M*!R!Kv", this lands on "R", and the loop's first step lands on "Kv".
  const char* cursor = NextField(nullptr);  // past the marker field
  if (*cursor == 0) return 0;
  const int keyLength = TextLen(key);
  for (;;) {
    cursor = NextField(cursor);  // the reference field is passed over before any comparison
    if (*cursor == 0) return 0;
    // Only the field's start is compared, so the key is a prefix and the value is what follows it.
    if (TextEqualN(keyLength, cursor, key)) {
      int copied = 0;
      // At most maxLength characters, so output needs maxLength + 1 bytes.
      for (const char* p = cursor + keyLength; *p != 0 && *p != '!' && copied < maxLength; ++p) output[copied++] = *p;
      output[copied] = 0;
      return copied;
    }
  }
}

void FormatProgramTitle(const SERIAL_REF& stamp, char* title, int32_t size) {
  char value[kValueLength + 1] = {};
  // The six parts of the value: maker, product, 00, version, VC, 000000; only the version is used.
  char version[5] = {};
  // Offset 10 passes the maker (4), product (4) and "00" (2); version keeps 4 characters and its
  // terminator. A missing field leaves version empty.
  if (stamp.GetField(kVersionKey, value, kValueLength)) TextCopy(version, value + 10, sizeof version);
  FormatText(title, size, "Virelo Informatique. Dravix %s", version);
}
