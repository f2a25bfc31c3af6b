#include "image/resource.h"

std::string ResourceId::Text() const {
  if (!isName) return std::to_string(number);
  std::string text;
  for (char16_t c : name) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}
