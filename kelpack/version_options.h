// kelpack pack's version options: the texts a publisher gives for a launcher's version information.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Option and text, as given on the command line (UTF-8).
using VersionTexts = std::map<std::string, std::string>;

// True for --product-name, --product-version, --company, --description, --copyright and --file-version.
bool IsVersionOption(std::string_view option);

// The version resource that the texts ask for: each text under its key, and --file-version (by default the
// product version) and --product-version also as numbers. KelpackError naming the option whose text is
// not a version number or holds characters outside Windows code page 1252.
std::vector<uint8_t> VersionResourceFor(const VersionTexts& texts);
