// Text utilities over zero-terminated single-byte strings (Windows ANSI, or raw bytes where a length is
// given). Nothing here allocates, keeps state or calls the C library. Sizes count the terminator; search
// positions are 1-based with 0 for "not found".
#pragma once

#include <array>

// The folding table of the case- and accent-blind search: a to z map to A to Z, and the accented letters
// of the OEM code page 437 (0x80 to 0xA5) map to their base capital. Windows ANSI accents (0xC0 and up)
// stay as they are.
extern const std::array<unsigned char, 256> kFoldTable;

// Bytes before the terminator; 0 for a null text.
int TextLen(const char* text);

// Appends source to destination, unbounded; returns the new length of destination. A null pointer on
// either side writes nothing and returns 0. Use TextCopy with a running position for a bounded append.
int TextCat(char* destination, const char* source);

// Bounded copy into a buffer of `size` bytes. Starts at *position when one is given (so successive
// copies append to one buffer and share its bound), else at 0; stores source bytes while the index is
// below size - 1, terminates, updates *position and returns the end index. A null pointer writes nothing
// and returns 0. A size below 1 or a position outside the buffer writes nothing and returns the position
// unchanged.
int TextCopy(char* destination, const char* source, int size, int* position = nullptr);

// 1 when the first n bytes of the two areas are equal (case-sensitive), else 0; n <= 0 gives 1.
// The terminators count as bytes, so a text shorter than n never equals n non-zero bytes; the
// comparison stops at the first difference, so it never reads past the terminator of such a text.
int TextEqualN(int n, const char* first, const char* second);

// 1-based position of the first occurrence of key in text, or 0. With exact set the bytes must be equal,
// else their images in kFoldTable. A length of 0 means TextLen(text); any other length makes text a byte
// area of that length, zero bytes included. An empty key is found at 1; a null text or key is never found.
int TextFind(const char* text, const char* key, bool exact, int length);

// The byte just after the first occurrence of key (as TextFind finds it), or null.
const char* TextAfter(const char* text, const char* key, bool exact, int length);

// The value of a key in a text: the bytes after the first folding match of key, up to the end of that
// line (CR, LF, terminator or the end of the area), stored into output cut to outputSize - 1 characters.
// Returns the count stored; an absent key gives 0 and an empty output. Keys that begin with "\r\n" match
// only at the start of a line that follows another one.
int KeyLine(const char* text, int length, const char* key, char* output, int outputSize);

// Output receives path with its last component (after the last backslash or colon) replaced by name.
// Returns true when the result fits outputSize bytes; otherwise output holds the empty text and the
// result is false, so a cut path can never name another file.
bool PathJoin(const char* path, const char* name, char* output, int outputSize);
