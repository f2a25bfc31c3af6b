// The names of a tree's folders and files: UTF-8 in the index, each one component of a path, checked by
// every reader before anything is made from it and by kelpack before it packs, so that a name can only
// ever name an item inside the folder it is joined to, and one that Windows writes as it is.
#pragma once

#include <cstdint>

// The most UTF-16 units of one name (what NTFS and FAT take), and of a path relative to the folder the
// tree is written into: with the long-path syntax Windows takes 32,767 in all, which leaves room for the
// folder (at most 255), the syntax's prefix and the separator.
constexpr uint32_t kTreeNameMaxUnits = 255;
constexpr uint32_t kTreePathMaxUnits = 32000;

enum class TreeNameFault : uint8_t {
  kNone,
  kEmpty,      // no character at all
  kDots,       // "." or "..": the folder itself or the one above it
  kNotUtf8,    // a sequence cut short or out of place, an overlong form, a surrogate, above U+10FFFF
  kTooLong,    // more than kTreeNameMaxUnits UTF-16 units
  kControl,    // U+0000 to U+001F or U+007F
  kReserved,   // one of \ / : * ? " < > |, which Windows takes for a separator, a stream or a wildcard
  kTrailing,   // a last blank or dot, which Windows drops
  kDevice,     // CON, PRN, AUX, NUL, COM0 to COM9, COM¹ to COM³, LPT likewise, CONIN$, CONOUT$, in any case,
               // alone, before blanks or before an extension
};

// Checks one name of `bytes` bytes; when it is UTF-8, *units (optional) receives its length in UTF-16
// units (a character above U+FFFF counts two).
TreeNameFault CheckTreeName(const uint8_t* name, uint32_t bytes, uint32_t* units);

// One character of UTF-8 text at *at (before end), as CheckTreeName reads it: false when none starts
// there, else the character in *c and *at moved past it.
bool NextUtf8Character(const uint8_t** at, const uint8_t* end, char32_t* c);

// The name in code page 1252, as the launch plan's tests read names: each character that the code page
// lacks becomes '?', which no name holds. Cut to size - 1 bytes and terminated (size at least 1).
void TreeNameAnsi(const uint8_t* name, uint32_t bytes, char* out, int32_t size);
