/*
 * Writes the launch log. OpenLaunchLog sets the one file handle, which LogFormat checks first.
 * Each LogFormat call builds one line in a LineText on the stack: seven time parts, then the
 * format with %s, %a and %u replaced, every character encoded as UTF-8, then CR LF. End then sends
 * the line in a single WriteFile.
 */
#include "launcher/launch_log.h"

#include <windows.h>

#include <cstdarg>

#include "support/code_page_1252.h"

namespace {

// This stays INVALID_HANDLE_VALUE when no log is opened or CreateFileW fails, and then every
// LogFormat does nothing.
HANDLE g_log = INVALID_HANDLE_VALUE;

constexpr int kLineSize = 4096;  // bytes of UTF-8; a longer line is cut

// Appends UTF-8 to a line, cut where it is full; a lone surrogate becomes U+FFFD.
class LineText {
 public:
  void Put(uint32_t c) {
    const int extra = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    // Two bytes stay free for End's CR LF. A character that would not fit whole is dropped, not
    // split, though a later, shorter one may still fit.
    if (length_ + extra + 1 > kLineSize - 2) return;
    if (extra == 0) {
      bytes_[length_++] = static_cast<char>(c);
      return;
    }
    // This builds the lead byte. 0xFF00 >> (extra + 1), masked to a byte, sets extra + 1 high
    // bits: extra 1 gives 0xC0, extra 2 gives 0xE0 and extra 3 gives 0xF0. The code point's top
    // bits are added below them.
    bytes_[length_++] = static_cast<char>((0xFF00u >> (extra + 1) & 0xFF) | c >> (6 * extra));
    for (int shift = 6 * (extra - 1); shift >= 0; shift -= 6) bytes_[length_++] = static_cast<char>(0x80 | (c >> shift & 0x3F));
  }
  void Wide(const wchar_t* text) {
    for (; text && *text; ++text) {
      uint32_t c = static_cast<uint16_t>(*text);
      // A high surrogate followed by a low one is joined into one code point, and `text` moves
      // past the low one. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
      // terminating zero is never taken as a low surrogate.
      if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(*++text) - 0xDC00);
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
      Put(c);
    }
  }
  void Number(uint64_t value, int digits) {
    char reversed[20];
    int count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 || count < digits);
    while (count > 0) Put(static_cast<uint8_t>(reversed[--count]));
  }
  void End() {
    bytes_[length_++] = '\r';
    bytes_[length_++] = '\n';
    DWORD written = 0;
    WriteFile(g_log, bytes_, static_cast<DWORD>(length_), &written, nullptr);
  }

 private:
  char bytes_[kLineSize];
  int length_ = 0;
};

}  // namespace

void OpenLaunchLog(const wchar_t* path) {
  // Appending only: every write goes to the end of the file, wherever other writers have taken it.
  g_log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void LogFormat(const char* format, ...) {
  if (g_log == INVALID_HANDLE_VALUE) return;
  LineText line;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const uint16_t parts[] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  // Each part in its number of digits, then what follows it: "2026-12-14 09:05:03.042 ".
  for (int i = 0; i < 7; ++i) {
    // The two strings give, index by index, each part's width and the character written after it.
    line.Number(parts[i], "4222223"[i] - '0');
    line.Put(static_cast<uint8_t>("-- ::. "[i]));
  }
  va_list values;
  va_start(values, format);
  for (const char* at = format; *at; ++at) {
    // A '%' that ends the format is written as itself.
    if (*at != '%' || at[1] == 0) {
      line.Put(static_cast<uint8_t>(*at));
      continue;
    }
    switch (*++at) {
      case 's': line.Wide(va_arg(values, const wchar_t*)); break;
      case 'a':
        for (const char* text = va_arg(values, const char*); text && *text; ++text)
          line.Put(Cp1252Character(static_cast<unsigned char>(*text)));
        break;
      case 'u': line.Number(va_arg(values, uint64_t), 1); break;
      // Any other character after '%', a second '%' included, is written as itself and takes no
      // value.
      default: line.Put(static_cast<uint8_t>(*at));
    }
  }
  va_end(values);
  line.End();
}
