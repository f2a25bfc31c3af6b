// Launchers: a launcher stub (kelexe) with a payload archive as its EXE_DATA resource.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "packer/pe_resources.h"

// A copy of the stub with payload as its resource EXE_DATA 1, all other resources kept; with an icon
// file, the icon group G_ICON and its images are the file's. KelpackError when the stub is not a
// launcher stub (no AUTO_IST dialog) or already carries a payload, or the icon file is not an icon.
std::vector<uint8_t> MakeLauncher(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& payload,
                                  const std::optional<std::vector<uint8_t>>& icon);

// The payload of a launcher: its resource EXE_DATA 1; none when it has none. KelpackError when the bytes
// are not a Windows executable.
std::optional<std::vector<uint8_t>> LauncherPayload(const std::vector<uint8_t>& executable);

// True for bytes that begin as a Windows executable does ("MZ").
bool LooksLikeExecutable(const std::vector<uint8_t>& bytes);
