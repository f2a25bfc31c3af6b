/*
 * Loads the publisher's title and chooses the launcher's texts from RT_RCDATA resources of a
 * module. LoadLauncherTitle fills the static buffer that LauncherTitle returns, so it must run
 * before LauncherTitle is read for anything but an empty string. ChooseLauncherTexts lists the
 * languages KEL_TEXTS exists in, then hands CurrentTexts().Choose a lookup, FindTexts, that only
 * answers for listed languages.
 */
#include "launcher/publisher_resources.h"

#include <cstdint>

#include "launcher/launcher_texts.h"
#include "launcher/resource_data.h"
#include "support/wide_text.h"

namespace {

const LPCSTR kData = MAKEINTRESOURCEA(10);  // RT_RCDATA

// One wide character more than the longest title, so the terminator always fits.
wchar_t g_title[kTitleMaxLength + 1];
bool g_publisherTitle = false;

// The languages KEL_TEXTS is present in: FindResourceEx alone would answer with another language's
// texts when the one asked for is missing.
struct Languages {
  // Languages past the 32nd are dropped, and FindTexts then never finds their texts.
  static constexpr int kCapacity = 32;
  int count = 0;
  WORD ids[kCapacity];
};

BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR parameter) {
  auto& languages = *reinterpret_cast<Languages*>(parameter);
  // Returning TRUE keeps the enumeration going even once the list is full.
  if (languages.count < Languages::kCapacity) languages.ids[languages.count++] = language;
  return TRUE;
}

struct TextsSource {
  HMODULE module;
  Languages languages;
};

// A language absent from the list gives null with *size 0, rather than letting FindResourceExA
// fall back to another language.
const uint8_t* FindTexts(uint16_t language, uint32_t* size, void* context) {
  auto& source = *static_cast<TextsSource*>(context);
  *size = 0;
  for (int i = 0; i < source.languages.count; ++i)
    if (source.languages.ids[i] == language)
      return ResourceData(source.module, FindResourceExA(source.module, kData, kTextsResource, language), size);
  return nullptr;
}

}  // namespace

void LoadLauncherTitle(HMODULE module, const char* stampTitle) {
  uint32_t size = 0;
  const uint8_t* data = ResourceData(module, FindResourceA(module, kTitleResource, kData), &size);
  // The title is stored as little-endian UTF-16: a 6-byte resource gives 3 characters, and an odd
  // last byte is ignored.
  const uint32_t length = size / 2;
  // A missing, empty or too long resource falls back to the stamp's title.
  g_publisherTitle = data && length >= 1 && length <= kTitleMaxLength;
  if (!g_publisherTitle) {
    int position = 0;
    g_title[0] = 0;
    // Converts stampTitle from the ANSI text into the buffer, bounded by its full size.
    WideAppendAnsi(g_title, stampTitle, kTitleMaxLength + 1, &position);
    return;
  }
  for (uint32_t i = 0; i < length; ++i) g_title[i] = static_cast<wchar_t>(data[2 * i] | data[2 * i + 1] << 8);
  g_title[length] = 0;
}

const wchar_t* LauncherTitle() { return g_title; }

bool HasPublisherTitle() { return g_publisherTitle; }

void ChooseLauncherTexts(HMODULE module) {
  uint32_t size = 0;
  const uint8_t* choice = ResourceData(module, FindResourceA(module, kLanguageResource, kData), &size);
  // The chosen language is a little-endian word, and -1 when the resource is missing or shorter
  // than 2 bytes.
  const int32_t language = choice && size >= 2 ? choice[0] | choice[1] << 8 : -1;
  TextsSource source{module, {}};
  EnumResourceLanguagesA(module, kData, kTextsResource, AddLanguage, reinterpret_cast<LONG_PTR>(&source.languages));
  CurrentTexts().Choose(language, GetUserDefaultUILanguage(), FindTexts, &source);
}
