/*
 * Builds launchers and their resources for tests, in the layout that TailLayout::Read checks.
 * TailResource writes the fixed part, the volume records and names, then a SHA-256 for each block
 * of each volume in order. CutIntoVolumes splits an archive at given sizes. MakeTailLauncher adds
 * KEL_TAIL, and KEL_LAUNCH when options are given, to the stub's resources. It lays the image out
 * until the start it records equals the image's own size, then appends the first volume and the
 * trailer.
 */
#include "launcher/testing/tail_launcher.h"

#include <algorithm>

#include "image/pe_image.h"
#include "image/resource.h"
#include "image/resource_reader.h"
#include "image/resource_rewrite.h"
#include "resources/launcher_resources.h"
#include "support/sha256.h"

namespace tail_testing {

namespace {

// Low byte first, for the given number of bytes; any higher bytes of value are dropped.
void Put(Bytes& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Bytes TailResource(uint32_t blockSize, uint64_t start, const std::vector<Volume>& volumes) {
  Bytes out;
  Put(out, blockSize, 4);
  Put(out, volumes.size(), 4);
  Put(out, start, 8);
  for (const Volume& volume : volumes) {
    Put(out, volume.bytes.size(), 8);
    // The name's length in UTF-16 units; the first volume's empty name gives 0.
    Put(out, volume.name.size(), 2);
    for (const char16_t unit : volume.name) Put(out, unit, 2);
  }
  for (const Volume& volume : volumes) {
    // One digest per block, the last block taking what remains: 5 bytes with blocks of 4 give two
    // digests, over 4 bytes and 1 byte.
    for (size_t at = 0; at < volume.bytes.size(); at += blockSize) {
      Sha256 sha;
      sha.Add(volume.bytes.data() + at, std::min<size_t>(blockSize, volume.bytes.size() - at));
      uint8_t digest[Sha256::kSize];
      sha.Finish(digest);
      out.insert(out.end(), digest, digest + Sha256::kSize);
    }
  }
  return out;
}

std::vector<Volume> CutIntoVolumes(const Bytes& archive, const std::vector<size_t>& cuts,
                                   const std::vector<std::u16string>& names) {
  std::vector<Volume> volumes;
  size_t at = 0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    // Every volume but the last has its given cut size; the last takes whatever is left after the
    // cuts.
    const size_t size = k < cuts.size() ? cuts[k] : archive.size() - at;
    // names.at throws std::out_of_range when fewer names than later volumes are given.
    volumes.push_back({k == 0 ? u"" : names.at(k - 1),
                       Bytes(archive.begin() + static_cast<ptrdiff_t>(at),
                             archive.begin() + static_cast<ptrdiff_t>(at + size))});
    at += size;
  }
  return volumes;
}

TailLauncher MakeTailLauncher(const Bytes& stub, const std::vector<Volume>& volumes, uint32_t blockSize,
                              const Bytes& trailer, const std::function<void(Bytes&)>& spoil, uint16_t launchOptions) {
  const PeImage image = ParsePeImage(stub);
  std::vector<Resource> resources = ReadResources(image);
  if (launchOptions != 0) {
    Bytes options;
    Put(options, launchOptions, 2);
    resources.push_back({ResourceId::Number(10), ResourceId::Name(kLaunchOptionsResource), kLanguageFrench, 0, options});
  }
  // An empty KEL_TAIL for now, filled in by the loop below.
  resources.push_back({ResourceId::Number(10), ResourceId::Name(kTailResource), kLanguageFrench, 0, {}});
  // `start` is a number of fixed width: the image laid out with any start has the size the real one gives.
  Bytes out;
  // Starts at 0, lays the image out, and retries with the resulting size as start; the image's
  // size does not depend on start, so the second pass matches and ends the loop.
  for (uint64_t start = 0;;) {
    Bytes tail = TailResource(blockSize, start, volumes);
    if (spoil) spoil(tail);
    resources.back().data = tail;
    out = WithResources(image, resources);
    if (out.size() == start) break;
    start = out.size();
  }
  // The first volume sits right after the image, at the offset recorded as start.
  out.insert(out.end(), volumes.front().bytes.begin(), volumes.front().bytes.end());
  out.insert(out.end(), trailer.begin(), trailer.end());
  // The later volumes go back to the caller, to be written as files beside the launcher.
  return {out, std::vector<Volume>(volumes.begin() + 1, volumes.end())};
}

}  // namespace tail_testing
