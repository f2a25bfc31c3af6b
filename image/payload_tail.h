// A payload kept out of the launcher's image: where its bytes lie (the launcher's own file after the
// image, then volume files beside it) and the digest of each of their blocks, as the launcher's resource
// KEL_TAIL holds them (resources/launcher_resources.h lays it out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/launcher_resources.h"

struct TailVolume {
  uint64_t size = 0;
  std::u16string name;  // empty for the first volume, the launcher itself
};

struct PayloadTail {
  uint32_t blockSize = kTailBlock;
  uint64_t start = 0;  // of the first volume's bytes in the launcher's file
  std::vector<TailVolume> volumes;
  std::vector<uint8_t> digests;  // kTailDigestSize bytes a block, volume after volume

  uint64_t Size() const;  // the payload's: all volumes together
  // The blocks a volume of `size` bytes is cut into.
  uint64_t BlocksOf(uint64_t size) const { return (size + blockSize - 1) / blockSize; }
};

// KEL_TAIL's data for `tail`, whose digests must be as many as its volumes' blocks.
std::vector<uint8_t> TailResourceData(const PayloadTail& tail);

// The tail that KEL_TAIL's data describes, checked as the launcher checks it; KelpackError with a
// sentence for data that breaks the layout.
PayloadTail ParseTailResource(const std::vector<uint8_t>& data);
