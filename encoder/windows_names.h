// The names that kelpack lets into a payload: names the launcher can write, as they are, into its
// folder on any Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The maximum length of a name: the launcher reads names into 64-byte buffers and would cut longer ones.
constexpr size_t kMaxEntryName = 63;

// Why a name (Windows ANSI) cannot be packed, or an empty string when it can: it must be a plain file
// name (not empty, ".", "..", nor holding "\", "/" or ":"), hold no control byte and none of < > " | ? *,
// not end in a blank or a dot, not be a device name (CON, NUL, COM1, LPT1... with any extension), and
// be at most 63 bytes long.
std::string NameProblem(std::string_view name);

// Why a name of a tree (UTF-8, one component of a path) cannot be packed, as CheckTreeName finds it, or an
// empty string when it can; *units (optional) receives its length in UTF-16 units once it is known to be
// UTF-8. Trees have names of any script and any length Windows takes, for launchers that unpack folders.
std::string TreeNameProblem(std::string_view name, uint32_t* units = nullptr);

// The name as Windows compares names: upper case, Windows ANSI letters included, so that two names
// Windows would take for one (readme.txt and README.TXT, été and ÉTÉ) fold to the same text.
std::string FoldForWindows(std::string_view name);
