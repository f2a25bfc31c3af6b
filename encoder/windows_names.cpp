/*
 * Checks names before they enter a payload, returning why a name is refused as the end of a
 * sentence, or an empty string when it passes. Flat names get byte checks here in NameProblem.
 * Tree names are judged by CheckTreeName, whose fault is turned into text, with FirstRefusedByte
 * recovering the character to quote. FoldForWindows upper-cases ASCII and ANSI letters, and
 * IsDeviceName relies on it to match device stems in any case.
 */
#include "encoder/windows_names.h"

#include <cstdio>
#include <string>

#include "archive/tree_names.h"
#include "support/file_names.h"

namespace {

// Takes the text before the first dot, folds its case and drops trailing blanks. So "con .txt"
// becomes "CON" and "com1.log" becomes "COM1", while "COM10" has five characters and passes.
bool IsDeviceName(std::string_view name) {
  std::string stem = FoldForWindows(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
    return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

// The first control or reserved character of a name: all are ASCII, and no byte of a longer UTF-8 sequence
// is, so it is the one CheckTreeName found.
unsigned char FirstRefusedByte(std::string_view name) {
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Returns 0 when the name holds no such byte.
    if (b < 32 || b == 127 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return b;
  }
  return 0;
}

}  // namespace

std::string NameProblem(std::string_view name) {
  const std::string text(name);
  if (!IsPlainFileName(text.c_str())) return "is not a plain file name";
  // The length is checked before the bytes, so an overlong name with control bytes reports its
  // length.
  if (name.size() > kMaxEntryName) return "is longer than 63 bytes, the most the launcher reads";
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return "holds a control character";
    if (std::string_view("<>\"|?*").find(c) != std::string_view::npos)
      return std::string("holds the character ") + c + ", which Windows refuses in file names";
  }
  // Empty names have already been refused by IsPlainFileName, as the refusal test shows, so back()
  // has a byte to read.
  if (name.back() == ' ' || name.back() == '.') return "ends in a blank or a dot, which Windows drops";
  if (IsDeviceName(name)) return "is a Windows device name";
  return "";
}

std::string TreeNameProblem(std::string_view name, uint32_t* units) {
  switch (CheckTreeName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()), units)) {
    case TreeNameFault::kNone:
      return "";
    case TreeNameFault::kEmpty:
      return "is empty";
    case TreeNameFault::kDots:
      return "is . or .., which names a folder rather than an item in it";
    case TreeNameFault::kNotUtf8:
      return "is not UTF-8 text, the only encoding kelpack takes names in";
    case TreeNameFault::kTooLong:
      return "is longer than 255 characters as Windows counts them (UTF-16 units), the most a name holds there";
    case TreeNameFault::kControl: {
      char code[8];
      // The byte is printed as four hex digits, so a tab becomes "0009".
      std::snprintf(code, sizeof code, "%04X", FirstRefusedByte(name));
      return std::string("holds a control character (U+") + code + "), which Windows refuses in names";
    }
    case TreeNameFault::kReserved:
      return std::string("holds the character ") + static_cast<char>(FirstRefusedByte(name)) +
             ", which Windows refuses in names";
    case TreeNameFault::kTrailing:
      return "ends in a blank or a dot, which Windows drops";
    case TreeNameFault::kDevice:
      return "is a Windows device name (CON, NUL, COM1...), which Windows opens instead of a file";
  }
  // This is reached only for a fault value that no case names.
  return "";
}

std::string FoldForWindows(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Lower-case ASCII and ANSI letters from 0xE0 to 0xFE move down 0x20, so 0xE9 becomes 0xC9.
    // 0xF7 is skipped because it is not a letter.
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) {
      c = static_cast<char>(b - 0x20);
    } else if (b == 0x9A || b == 0x9C || b == 0x9E) {  // s caron, oe, z caron
      c = static_cast<char>(b - 0x10);
    } else if (b == 0xFF) {  // y diaeresis
      c = static_cast<char>(0x9F);
    }
  }
  return folded;
}
