// A launcher's title, the text of its window and the caption of its message boxes: the one the publisher
// gives with --title, else one made from what the publisher gave already; and a title as a terminal shows it.
#pragma once

#include <filesystem>
#include <string>

#include "archive/payload_archive.h"
#include "kelpack/version_options.h"

// The title a --title argument (UTF-8) asks for, in UTF-16. KelpackError with a sentence naming --title
// when it is empty, longer than a title holds (kTitleMaxLength UTF-16 units), not UTF-8, or holds a
// control character.
std::u16string TitleFromArgument(const std::string& argument);

// The title of a launcher whose publisher gave none: the product name and version given for its version
// information ("Dravix 1.0"), or the name alone; else the product the payload's setup-information file
// names, which the launcher asks about; else the launcher file's name without its extension. Blanks at
// either end and control characters left out, cut to a title's length. Empty when none of them gives any.
std::u16string DefaultTitle(const VersionTexts& versionTexts, const PayloadArchive& payload,
                            const std::filesystem::path& launcher);

// A title as UTF-8, with control characters written as \xNN and a unit that is no character as U+FFFD.
std::string TitleText(const std::u16string& title);
