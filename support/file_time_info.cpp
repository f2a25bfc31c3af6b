/*
 * Reads and writes the two info-text lines carrying a file's last-write time; reading finds each
 * key's value, then converts it with InfoWord.
 */
#include "support/file_time_info.h"

#include "support/formatted_text.h"
#include "support/text_utilities.h"

namespace {
// Fifteen characters and a terminator; longer values are cut.
constexpr int kValueSize = 16;
}

uint32_t InfoWord(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f') ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  uint32_t value = 0;
  // Unsigned arithmetic wraps: "4294967296" gives 0.
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
  // "-1" gives 0 - 1, which is 0xFFFFFFFF.
  return negative ? 0u - value : value;
}

bool ReadFileTimeInfo(const char* info, int length, uint32_t* low, uint32_t* high) {
  char lowText[kValueSize];
  char highText[kValueSize];
  const int lowLength = KeyLine(info, length, kLowTimeKey, lowText, kValueSize);
  const int highLength = KeyLine(info, length, kHighTimeKey, highText, kValueSize);
  *low = InfoWord(lowText);
  *high = InfoWord(highText);
  return lowLength != 0 || highLength != 0;
}

int WriteFileTimeInfo(char* out, int size, uint32_t low, uint32_t high) {
  return FormatText(out, size, "%s%u%s%u", kLowTimeKey, low, kHighTimeKey, high);
}
