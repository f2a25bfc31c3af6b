#include "encoder/windows_names.h"

#include <string>

#include "support/file_names.h"

namespace {

bool IsDeviceName(std::string_view name) {
  std::string stem = FoldForWindows(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
    return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

std::string NameProblem(std::string_view name) {
  const std::string text(name);
  if (!IsPlainFileName(text.c_str())) return "is not a plain file name";
  if (name.size() > kMaxEntryName) return "is longer than 63 bytes, the most the launcher reads";
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return "holds a control character";
    if (std::string_view("<>\"|?*").find(c) != std::string_view::npos)
      return std::string("holds the character ") + c + ", which Windows refuses in file names";
  }
  if (name.back() == ' ' || name.back() == '.') return "ends in a blank or a dot, which Windows drops";
  if (IsDeviceName(name)) return "is a Windows device name";
  return "";
}

std::string FoldForWindows(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    const unsigned char b = static_cast<unsigned char>(c);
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
