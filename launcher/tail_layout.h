// KEL_TAIL (resources/launcher_resources.h): where a payload kept out of the image lies, in the launcher's
// file and the volumes beside it, and the digest of each of its blocks. Read and checked whole before a
// byte of the payload is read through it.
#pragma once

#include <cstdint>

// One volume as the resource describes it.
struct TailVolume {
  uint64_t size;
  const uint8_t* name;     // nameUnits UTF-16LE units, as the resource holds them (none for the first)
  uint16_t nameUnits;
  const uint8_t* digests;  // kTailDigestSize bytes for each of its blocks, in order
  const uint8_t* next;     // where the next volume's description starts
};

class TailLayout {
 public:
  // True when `bytes` are a KEL_TAIL as the format has it: a block size that is a power of two from
  // kTailBlockMin to kTailBlockMax; at least one volume; each volume at least one byte; no name for the
  // first, one for each later volume, a single component (no unit below U+0020, none of \ / : * ? " < > |,
  // neither . nor ..); the first volume's end within 2^64; and exactly the digests of the volumes' blocks
  // after the volumes, to the last byte. False for anything else, which then reads nothing.
  bool Read(const uint8_t* bytes, uint32_t size);

  uint32_t BlockSize() const { return blockSize_; }
  uint32_t VolumeCount() const { return volumeCount_; }
  // The offset of the first volume in the launcher's file.
  uint64_t Start() const { return start_; }

  // The first volume; After gives the one after each (VolumeCount in all).
  TailVolume First() const { return At(volumes_, digests_); }
  TailVolume After(const TailVolume& volume) const;
  // How many blocks a volume of that size is cut into.
  uint64_t BlocksOf(uint64_t size) const { return (size - 1) / blockSize_ + 1; }

 private:
  TailVolume At(const uint8_t* record, const uint8_t* digests) const;

  // Read sets them: the launcher holds one for a whole launch, and nothing reads them before.
  uint32_t blockSize_;
  uint32_t volumeCount_ = 0;
  uint64_t start_;
  const uint8_t* volumes_;
  const uint8_t* digests_;
};
