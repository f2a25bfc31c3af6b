// Where kelpack finds the launcher stubs it ships with when no --stub is named.
#pragma once

#include <filesystem>
#include <string>

// kelexe-<arch>.exe beside kelpack (dist/, the unpacked Windows zip), else in lib/kelexe beside the folder
// kelpack is in (the Debian package: /usr/bin/kelpack, /usr/lib/kelexe/). Neither: a KelpackError that
// names both places.
std::filesystem::path DefaultStub(const std::filesystem::path& ownFolder, const std::string& arch);
