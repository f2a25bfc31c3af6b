// Launchers: a launcher stub (kelexe) with a payload archive as its EXE_DATA resource.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "image/icon_file.h"
#include "image/payload_tail.h"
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
  // The launcher's title (KEL_TITLE), 1 to kTitleMaxLength UTF-16 units; none: the stamp's.
  std::optional<std::u16string> title = std::nullopt;
  // The language it speaks (KEL_LANGUAGE): a language identifier, or kLanguageAuto; none: French.
  std::optional<uint16_t> language = std::nullopt;
  // Its texts (KEL_TEXTS), each in the resource language of its key: the data as the launcher reads it.
  std::map<uint16_t, std::vector<uint8_t>> texts = {};
};

// A copy of the stub with payload as its resource EXE_DATA 1, all other resources kept but those that
// `changes` replaces; the stub's own KEL_LAUNCH, KEL_TITLE, KEL_LANGUAGE and KEL_TEXTS go in any case.
// The payload's data comes last in the resource section, which only the base relocations may follow.
// KelpackError when the stub is not a launcher stub (no AUTO_IST dialog) or already carries a payload,
// for requireAdministrator, has no manifest asking for asInvoker, when the title is empty or too long,
// or when the launcher would pass the 2 GiB that Windows maps of an image (kLargestImage).
std::vector<uint8_t> MakeLauncher(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& payload,
                                  const LauncherResources& changes = {});

// What a launcher's headers say of its size: its bytes in the file, and its SizeOfImage, the range
// Windows maps (what JudgeX86Launcher weighs for a 32-bit launcher).
struct LauncherSize {
  uint64_t file = 0;
  uint64_t mapped = 0;
};

// Writes to `out`, from its current position, the bytes MakeLauncher gives for the payloadSize bytes
// that `payload` holds from its current position, read and written in pieces: the memory it takes is
// bounded by the stub, whatever the payload's size. `out` must be seekable: the checksum is written last,
// over the headers already written. KelpackError, with `out` holding a part of the launcher that the
// caller discards, for what MakeLauncher refuses (before anything is read or written), when `payload`
// ends before payloadSize bytes or cannot be read, or when `out` cannot be written.
LauncherSize WriteLauncher(const std::vector<uint8_t>& stub, std::istream& payload, uint64_t payloadSize,
                           const LauncherResources& changes, std::ostream& out);

// The size of the launcher WriteLauncher would write, with its refusals, without reading a payload:
// for judging a launcher before its payload is written.
LauncherSize LauncherSizeOf(const std::vector<uint8_t>& stub, uint64_t payloadSize,
                            const LauncherResources& changes = {});

// The largest launcher kelpack writes with its payload after the image: Windows starts no program file of
// 4 GiB or more (it maps only the image, but takes the file's size in 32 bits), and a signature still has
// to follow the payload.
constexpr uint64_t kLargestTailLauncher = (4ull << 30) - (64ull << 20);

// Where a payload of payloadSize bytes goes after the image of a launcher made from the stub: in the
// launcher's own file from `start` on, then in volume files beside it named <stem>-2.kel, <stem>-3.kel...,
// so that no file passes volumeSize, nor the launcher's kLargestTailLauncher. Every volume but the last is
// a whole number of blocks, so that the digests of the payload's blocks from its first byte are those of
// the volumes' blocks, and no block spans two files. The digests are left for the caller to fill.
// KelpackError for an image MakeLauncher refuses, a volumeSize that cannot hold the image and one block,
// or a name KEL_TAIL cannot carry (ParseTailResource).
PayloadTail LayOutTail(const std::vector<uint8_t>& stub, uint64_t payloadSize, uint64_t volumeSize,
                       const std::u16string& stem, const LauncherResources& changes = {});

// A launcher whose payload follows its image, read by the launcher from there and not mapped with the
// image: KEL_TAIL in place of EXE_DATA 1, saying where the payload lies as `tail` lays it out (LayOutTail),
// with its digests, the SHA-256 of each block of each volume (kTailDigestSize bytes each). The payload is
// read in order from `payload`: the image and the first volume go to `out`, as WriteLauncher writes them,
// then each later volume to its stream in `volumes`. KelpackError as WriteLauncher, naming a volume that
// cannot be written; for a tail that KEL_TAIL cannot carry (ParseTailResource), streams that are not one
// for each later volume, an image MakeLauncher refuses, and a file that would pass kLargestTailLauncher.
LauncherSize WriteTailLauncher(const std::vector<uint8_t>& stub, std::istream& payload, const PayloadTail& tail,
                               const LauncherResources& changes, std::ostream& out,
                               std::span<std::ostream* const> volumes = {});
// The size of that launcher (its image and first volume) and of its image, whatever the tail's digests.
LauncherSize TailLauncherSizeOf(const std::vector<uint8_t>& stub, const PayloadTail& tail,
                                const LauncherResources& changes = {});

// A launcher's KEL_TAIL, read and checked (KelpackError with a sentence when it breaks the layout); none
// when its payload is in the image or it has none.
std::optional<PayloadTail> LauncherTail(const std::vector<uint8_t>& executable);

// The payload of a launcher: its resource EXE_DATA 1; none when it has none. KelpackError when the bytes
// are not a Windows executable.
std::optional<std::vector<uint8_t>> LauncherPayload(const std::vector<uint8_t>& executable);

// What launchers made from a stub can do, from the stub's resource KEL_STUB: the highest storage mode
// they read, the launch options they honour and what else they read (kStubReads* bits, a third number
// that older stubs do not have). A stub without it is older than all three: it reads modes 0 to 3 (it
// would take LZMA2 entries for undeliverable data), honours no option and reads nothing more.
// KelpackError when the bytes are not an executable.
struct StubAbilities {
  uint32_t highestMode = 0;
  uint16_t launchOptions = 0;
  uint16_t features = 0;
};
StubAbilities ReadStubAbilities(const std::vector<uint8_t>& stub);

// What a publisher chose for a launcher, as the launcher carries it.
struct LauncherChoices {
  uint16_t launchOptions = 0;                // KEL_LAUNCH; 0 without it
  std::optional<std::u16string> title;       // KEL_TITLE; none without it, or when it is no title
  std::optional<uint16_t> language;          // KEL_LANGUAGE; none without it
};
LauncherChoices LauncherChoicesOf(const std::vector<uint8_t>& executable);

// The launch options a launcher carries (its resource KEL_LAUNCH), 0 when it carries none.
uint16_t LaunchOptionsOf(const std::vector<uint8_t>& executable);

// True for bytes that begin as a Windows executable does ("MZ").
bool LooksLikeExecutable(std::span<const uint8_t> bytes);
