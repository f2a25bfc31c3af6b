// Launchers: a launcher stub (kelexe) with a payload archive as its EXE_DATA resource.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/icon_file.h"
#include "image/pe_image.h"
#include "image/resource.h"

// What a publisher changes in the stub's own resources.
struct LauncherResources {
  // The icon group G_ICON and its images become these.
  std::optional<std::vector<IconImage>> icon;
  // A version resource (VersionResource) in place of every language of the stub's RT_VERSION 1.
  std::optional<std::vector<uint8_t>> version;
  // The manifest's execution level asInvoker becomes requireAdministrator.
  bool requireAdministrator = false;
};

// A copy of the stub with payload as its resource EXE_DATA 1, all other resources kept but those that
// `changes` replaces. KelpackError when the stub is not a launcher stub (no AUTO_IST dialog) or already
// carries a payload, or, for requireAdministrator, has no manifest asking for asInvoker.
std::vector<uint8_t> MakeLauncher(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& payload,
                                  const LauncherResources& changes = {});

// The payload of a launcher: its resource EXE_DATA 1; none when it has none. KelpackError when the bytes
// are not a Windows executable.
std::optional<std::vector<uint8_t>> LauncherPayload(const std::vector<uint8_t>& executable);

// The highest storage mode that launchers made from the stub read: the stub's resource KEL_MODES
// (RT_RCDATA, a 16-bit number), or 3 for a stub without it, which is older than LZMA2 entries (modes 4
// and 5) and would take them for undeliverable data. KelpackError when the bytes are not an executable.
uint32_t HighestModeRead(const std::vector<uint8_t>& stub);

// True for bytes that begin as a Windows executable does ("MZ").
bool LooksLikeExecutable(const std::vector<uint8_t>& bytes);
