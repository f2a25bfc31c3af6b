#include "support/formatted_text.h"

#include "support/text_utilities.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Widths beyond any buffer all behave alike (the field does not fit); stopping the growth here keeps a
// long run of digits in a format from overflowing.
constexpr uint32_t kWidthLimit = 0x0FFFFFFF;

enum class Step { kGoOn, kStop };

struct Writer {
  char* cursor;
  char* const end;  // the place of the last possible terminator
  va_list* arguments;

  Step Char(char c) {
    if (cursor >= end) return Step::kStop;
    *cursor++ = c;
    return Step::kGoOn;
  }

  Step Field(const char* text, char pad, uint32_t width) {
    return PadField(&cursor, end, text, pad, width) ? Step::kGoOn : Step::kStop;
  }

  Step Number(unsigned base, char pad, uint32_t width) {
    char digits[12];  // a 32-bit value in base 10 or 16, and the terminator
    return Field(NumberText(va_arg(*arguments, uint32_t), digits, base), pad, width);
  }

  // Reads one directive after its "%" and writes its output; *format is left after the directive.
  Step Directive(const char** format) {
    char pad = ' ';
    uint32_t width = 0;
    for (;;) {
      const char c = *(*format);
      // A format that ends inside a directive ends the formatting: nothing past the terminator is read.
      if (c == 0) return Step::kStop;
      ++*format;
      if (c == '0' && width == 0) {
        pad = '0';
      } else if (c == '.') {
        pad = '0';
      } else if (c >= '0' && c <= '9') {
        width = width >= kWidthLimit / 10 ? kWidthLimit : width * 10 + static_cast<uint32_t>(c - '0');
      } else if (c == 'F' || c == 'f') {
        continue;
      } else {
        switch (c) {
          case 'c':
          case 'C':
            return Char(static_cast<char>(va_arg(*arguments, int)));
          case 'd':
          case 'D':
          case 'u':
          case 'U':
            return Number(10, pad, width);
          case 'x':
          case 'X':
            return Number(16, pad, width);
          case 's':
            return Field(va_arg(*arguments, const char*), pad, width);
          default:
            return Step::kGoOn;
        }
      }
    }
  }
};

}  // namespace

int FormatText(char* buffer, int size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = FormatTextV(buffer, size, format, arguments);
  va_end(arguments);
  return written;
}

int FormatTextV(char* buffer, int size, const char* format, va_list arguments) {
  if (!buffer || size <= 0) return 0;
  // A copy of our own, so the directives can take arguments through a plain pointer on every ABI.
  va_list own;
  va_copy(own, arguments);
  Writer writer{buffer, buffer + size - 1, &own};
  const char* f = format ? format : "";
  while (*f != 0) {
    const char c = *f++;
    const Step step = c == '%' ? writer.Directive(&f) : writer.Char(c);
    if (step == Step::kStop) break;
  }
  va_end(own);
  *writer.cursor = 0;
  return static_cast<int>(writer.cursor - buffer);
}

char* NumberText(uint32_t value, char* output, unsigned base) {
  if (base < 2 || base > 16) return nullptr;
  char reversed[32];
  int count = 0;
  do {
    uint32_t quotient, remainder;
    DivModNonZero(value, base, &quotient, &remainder);
    reversed[count++] = kDigits[remainder];
    value = quotient;
  } while (value != 0);
  for (int i = 0; i < count; ++i) output[i] = reversed[count - 1 - i];
  output[count] = 0;
  return output;
}

void DivModNonZero(uint32_t dividend, uint32_t divisor, uint32_t* quotient, uint32_t* remainder) {
  int shifts = 0;
  while ((divisor & 0x80000000u) == 0 && divisor * 2 <= dividend) {
    divisor <<= 1;
    ++shifts;
  }
  uint32_t q = 0;
  for (int i = 0; i <= shifts; ++i) {
    q <<= 1;
    if (dividend >= divisor) {
      dividend -= divisor;
      q |= 1;
    }
    divisor >>= 1;
  }
  *quotient = q;
  *remainder = dividend;
}

int PadField(char** cursor, const char* end, const char* text, char pad, uint32_t width) {
  const uint32_t length = static_cast<uint32_t>(TextLen(text));
  if (width == 0) width = length;
  // Compared as a distance, so a huge width cannot wrap the pointer arithmetic.
  if (width >= static_cast<uintptr_t>(end - *cursor)) return 0;
  const uint32_t pads = width > length ? width - length : 0;
  char* out = *cursor;
  for (uint32_t i = 0; i < pads; ++i) *out++ = pad;
  for (uint32_t i = 0; i < width - pads; ++i) *out++ = text[i];
  *cursor = out;
  return 1;
}
