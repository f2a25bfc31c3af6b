// The texts the launcher shows: its own French ones, or those kelpack wrote for the user's language.
#pragma once

#include <cstdint>

#include "resources/launcher_resources.h"

// The launcher's own texts, Windows code page 1252, with %1 and %2 where the values go.
extern const char* const kFrenchTexts[kTextCount];

// The texts to show, chosen once from the launcher's resources and the user's language.
class LauncherTexts {
 public:
  // language: the launcher's KEL_LANGUAGE (-1 when it has none); userLanguage: the user's interface
  // language; texts(language) the data of KEL_TEXTS in that language, or null with its size 0.
  using TextsLookup = const uint8_t* (*)(uint16_t language, uint32_t* size, void* context);
  void Choose(int32_t language, uint16_t userLanguage, TextsLookup lookup, void* context);

  // Text `id`, with %1 and %2 replaced by first and second (either may be null), into out (size units).
  void Format(LauncherText id, const wchar_t* first, const wchar_t* second, wchar_t* out, int size) const;

  // True when the texts are kelpack's rather than the launcher's own French.
  bool Translated() const { return texts_[0] != nullptr; }

 private:
  bool Take(const uint8_t* data, uint32_t size);

  // Each text's first unit in the resource, little-endian; all null for the French.
  const uint8_t* texts_[kTextCount] = {};
};

// The launcher's texts, chosen at its start (French until then).
LauncherTexts& CurrentTexts();
