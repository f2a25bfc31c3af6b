#include "launcher/launcher_words.h"

namespace {

constexpr int kArgumentSize = kWordValueSize + 16;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

// The rest of `argument` after `word` (letters compared without case), or null when it does not begin so.
const wchar_t* After(const wchar_t* argument, const wchar_t* word) {
  for (; *word; ++word, ++argument)
    if (Lower(*argument) != *word) return nullptr;
  return argument;
}

// Copies a word's value; false when it is empty or does not fit.
bool TakeValue(const wchar_t* value, wchar_t* out) {
  int length = 0;
  while (value[length]) ++length;
  if (length == 0 || length >= kWordValueSize) return false;
  for (int i = 0; i <= length; ++i) out[i] = value[i];
  return true;
}

// The next argument into `argument` (cut to its size, which the word's value check then refuses), past
// it; null at the end of the arguments.
const wchar_t* NextArgument(const wchar_t* at, wchar_t* argument, bool* cut) {
  while (IsBlank(*at)) ++at;
  if (!*at) return nullptr;
  int length = 0;
  bool quoted = false;
  *cut = false;
  for (; *at && (quoted || !IsBlank(*at)); ++at) {
    if (*at == L'"') {
      quoted = !quoted;
    } else if (length < kArgumentSize - 1) {
      argument[length++] = *at;
    } else {
      *cut = true;
    }
  }
  argument[length] = 0;
  return at;
}

}  // namespace

LauncherWords ReadLauncherWords(const wchar_t* arguments) {
  LauncherWords words;
  wchar_t argument[kArgumentSize];
  bool cut = false;
  for (const wchar_t* at = arguments ? arguments : L""; (at = NextArgument(at, argument, &cut));) {
    const wchar_t* word = After(argument, L"kelexe:");
    if (!word) continue;
    const wchar_t* value = nullptr;
    if ((value = After(word, L"unpack="))) {
      words.unclear |= cut || !TakeValue(value, words.unpackFolder);
    } else if ((value = After(word, L"log="))) {
      words.unclear |= cut || !TakeValue(value, words.logFile);
    } else if ((value = After(word, L"help")) && !*value) {
      words.help = true;
    } else {
      words.unclear = true;
    }
  }
  return words;
}
