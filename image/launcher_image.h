// Launchers: a launcher stub (kelexe) with a payload archive as its EXE_DATA resource.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/icon_file.h"
#include "image/pe_image.h"
#include "image/resource.h"
#include "resources/launcher_resources.h"

// What a publisher changes in the stub's own resources.
struct LauncherResources {
  // The icon group G_ICON and its images become these.
  std::optional<std::vector<IconImage>> icon;
  // A version resource (VersionResource) in place of every language of the stub's RT_VERSION 1.
  std::optional<std::vector<uint8_t>> version;
  // The manifest's execution level asInvoker becomes requireAdministrator.
  bool requireAdministrator = false;
  // The launch options (kLaunch* bits) written as the launcher's KEL_LAUNCH resource; none when 0.
  uint16_t launchOptions = 0;
};

// A copy of the stub with payload as its resource EXE_DATA 1, all other resources kept but those that
// `changes` replaces. KelpackError when the stub is not a launcher stub (no AUTO_IST dialog) or already
// carries a payload, or, for requireAdministrator, has no manifest asking for asInvoker.
std::vector<uint8_t> MakeLauncher(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& payload,
                                  const LauncherResources& changes = {});

// The payload of a launcher: its resource EXE_DATA 1; none when it has none. KelpackError when the bytes
// are not a Windows executable.
std::optional<std::vector<uint8_t>> LauncherPayload(const std::vector<uint8_t>& executable);

// What launchers made from a stub can do, from the stub's resource KEL_STUB: the highest storage mode
// they read and the launch options they honour. A stub without it is older than both: it reads modes 0 to
// 3 (it would take LZMA2 entries for undeliverable data) and honours no option. KelpackError when the
// bytes are not an executable.
struct StubAbilities {
  uint32_t highestMode = 0;
  uint16_t launchOptions = 0;
};
StubAbilities ReadStubAbilities(const std::vector<uint8_t>& stub);

// The launch options a launcher carries (its resource KEL_LAUNCH), 0 when it carries none.
uint16_t LaunchOptionsOf(const std::vector<uint8_t>& executable);

// True for bytes that begin as a Windows executable does ("MZ").
bool LooksLikeExecutable(std::span<const uint8_t> bytes);
