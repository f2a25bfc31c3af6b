// Launchers whose payload follows the image, made here from a stub and a tree archive as the launcher
// reads them, for its tests: KEL_TAIL laid out byte by byte from resources/launcher_resources.h, with
// the SHA-256 of every block, and the archive's bytes after the image and in volumes beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tail_testing {

using Bytes = std::vector<uint8_t>;

struct Volume {
  std::u16string name;  // empty for the first, the launcher's own file
  Bytes bytes;
};

// KEL_TAIL for these volumes, cut into blocks of blockSize, the first at `start` in the launcher's file.
Bytes TailResource(uint32_t blockSize, uint64_t start, const std::vector<Volume>& volumes);

// The archive cut into volumes: the first `cuts[0]` bytes, then the next `cuts[1]`..., the last taking
// the rest; each later volume named names[k - 1].
std::vector<Volume> CutIntoVolumes(const Bytes& archive, const std::vector<size_t>& cuts,
                                   const std::vector<std::u16string>& names);

struct TailLauncher {
  Bytes launcher;               // the image, the first volume's bytes, then `trailer`
  std::vector<Volume> volumes;  // the later ones, as files beside it
};

// The stub with KEL_TAIL in place of a payload (the stub's resources kept, in French as its own) and
// KEL_LAUNCH when launchOptions are given, then the first volume, then `trailer` (where a signature
// goes). `spoil` changes KEL_TAIL's bytes once laid out, for the tests of a resource that breaks the
// layout.
TailLauncher MakeTailLauncher(const Bytes& stub, const std::vector<Volume>& volumes, uint32_t blockSize,
                              const Bytes& trailer = {}, const std::function<void(Bytes&)>& spoil = nullptr,
                              uint16_t launchOptions = 0);

}  // namespace tail_testing
