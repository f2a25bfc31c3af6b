// The identification stamp: a short byte string in the executable's data that names the maker, the
// product and the version in '!'-separated fields behind a marker: 0xFF, then "*...*!" (a "*", 4 to 22
// characters of digits, letters, "_" and "*", a closing "*" directly followed by "!").
#pragma once

#include <cstdint>

// The launcher's own stamp, as stored (53 bytes, the terminator included).
extern const unsigned char kProgramStamp[53];

class REF_PROG {
 public:
  static constexpr int kTextSize = 512;

  REF_PROG() = default;
  REF_PROG(const REF_PROG&) = delete;
  REF_PROG& operator=(const REF_PROG&) = delete;
  virtual void Identify(int32_t) {}
  virtual ~REF_PROG() = default;

  char text[kTextSize] = {};     // the stamp text from its marker on
  const char* found = nullptr;  // where the marker was found
};

class SERIAL_REF : public REF_PROG {
 public:
  ~SERIAL_REF() override = default;

  // Finds a stamp in the first `limit` bytes of source (null: the program's own stamp, never read beyond
  // it) and keeps its text from the marker on, at most 511 characters and never past the limit.
  int LoadStamp(const unsigned char* source, int32_t scanLength, int32_t limit);

  // The value of the first keyed field (after the marker and reference fields) that begins with key,
  // at most maxLength characters, into output (which holds maxLength + 1 bytes); its length, 0 when no
  // field has the key.
  int GetField(const char* key, char* output, int32_t maxLength) const;

  // Past the next "!" after cursor (null: the start of the text), or at the end of the text.
  const char* NextField(const char* cursor) const;
};

// The marker's opening "*": a 0xFF must be found before position scanLength (with 0, only at the very
// start of the area), the "*" right after it, and IsMarkerWord there; nothing at or past limit is read.
const unsigned char* FindStampMarker(const unsigned char* area, int32_t scanLength, int32_t limit);

// 1 when a marker word begins at area[start]: within 24 characters of the set, a "*" at least 5 after
// the start directly followed by "!".
int IsMarkerWord(const unsigned char* area, int32_t start, int32_t limit);

// The launcher's main window title from its stamp: "Virelo Informatique. Dravix <version>", into title
// (size bytes); an empty version when the stamp or its "Z000" field is missing.
void FormatProgramTitle(const SERIAL_REF& stamp, char* title, int32_t size);
