// A launcher's version information: the VS_VERSIONINFO resource (RT_VERSION 1) that Windows shows in a
// file's properties and that GetFileVersionInfo reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr uint16_t kResourceVersion = 16;

// The texts are written for French (France) in Windows ANSI (code page 1252): the language of the
// launcher's dialogs, and the code page its texts come from.
constexpr uint16_t kVersionLanguage = 0x040C;
constexpr uint16_t kVersionCodePage = 1252;

// Major, minor, build, revision.
using VersionNumber = std::array<uint16_t, 4>;

// "1.2.3" as {1, 2, 3, 0}: one to four decimal numbers from 0 to 65535, separated by dots; none for
// anything else (an empty part, a sign, a blank, a fifth part).
std::optional<VersionNumber> ParseVersionNumber(std::string_view text);

struct VersionInfo {
  VersionNumber fileVersion{};
  VersionNumber productVersion{};
  // The string table, in this order: key (ASCII, such as "ProductName") and value.
  std::vector<std::pair<std::string, std::u16string>> strings;
};

// The resource's bytes: the fixed part with the numbers, the string table in the block of
// kVersionLanguage and kVersionCodePage, and the translation naming that block. KelpackError when the
// texts make it longer than the 64 KiB its length fields can count.
std::vector<uint8_t> VersionResource(const VersionInfo& info);
