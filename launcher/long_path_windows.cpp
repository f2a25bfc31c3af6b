#include "launcher/long_path.h"

#include <windows.h>

#include "support/wide_text.h"

int LongPathOf(const wchar_t* folder, wchar_t* out, int size) {
  // The longest prefix, \\?\UNC\, is 8 characters, 6 more than the \\ it stands for.
  constexpr int kRoom = 8;
  if (size <= kRoom) return 0;
  const DWORD full = GetFullPathNameW(folder, static_cast<DWORD>(size - kRoom), out + kRoom, nullptr);
  if (full == 0 || full >= static_cast<DWORD>(size - kRoom)) return 0;
  const wchar_t* path = out + kRoom;
  const bool longAlready = path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\';
  const bool share = !longAlready && path[0] == L'\\' && path[1] == L'\\';
  const wchar_t* prefix = longAlready ? L"" : share ? L"\\\\?\\UNC" : L"\\\\?\\";
  // A share's path keeps one of its two backslashes, after UNC.
  const wchar_t* rest = share ? path + 1 : path;
  int length = WideLen(prefix);
  for (int i = 0; i < length; ++i) out[i] = prefix[i];
  // The prefix is never longer than what it moves over, so the copy runs forward safely.
  for (const wchar_t* at = rest; *at; ++at) out[length++] = *at;
  if (length > 7 && out[length - 1] == L'\\') --length;
  out[length] = 0;
  return length;
}
