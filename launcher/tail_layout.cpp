/*
 * Checks a KEL_TAIL resource whole and then walks it. Read validates the 16-byte fixed part, each
 * volume's 10-byte record and UTF-16LE name, and the digests that follow. Only on success does it
 * keep the counts and pointers into the caller's bytes. First and After then decode the records on
 * demand through At, each step moving past one record and past the previous volume's digests. The
 * bytes must therefore stay alive while the volumes are walked.
 */
#include "launcher/tail_layout.h"

#include "resources/launcher_resources.h"

namespace {

constexpr uint32_t kFixedBytes = 16;       // blockSize, volumeCount, start
constexpr uint32_t kVolumeFixedBytes = 10;  // size, nameLength

// Little-endian: the highest byte is read first and shifted up, so {0x34, 0x12} gives 0x1234.
uint64_t Little(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = count; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// One component of a path in the launcher's folder, nothing that reaches elsewhere or names a stream.
bool IsVolumeName(const uint8_t* name, uint16_t units) {
  bool dotsOnly = true;
  for (uint16_t i = 0; i < units; ++i) {
    const auto unit = static_cast<uint16_t>(Little(name + 2 * i, 2));
    if (unit < 0x20) return false;
    for (const char* refused = "\\/:*?\"<>|"; *refused; ++refused)
      if (unit == static_cast<uint16_t>(*refused)) return false;
    dotsOnly = dotsOnly && unit == '.';
  }
  // Refuses "." and ".." as well as an empty name, while "..." or "..a" pass.
  return !(dotsOnly && units <= 2);
}

}  // namespace

bool TailLayout::Read(const uint8_t* bytes, uint32_t size) {
  // Cleared first so that any refusal leaves VolumeCount at 0.
  volumeCount_ = 0;
  if (!bytes || size < kFixedBytes) return false;
  const auto blockSize = static_cast<uint32_t>(Little(bytes, 4));
  const auto count = static_cast<uint32_t>(Little(bytes + 4, 4));
  const uint64_t start = Little(bytes + 8, 8);
  // x & (x - 1) clears the lowest set bit, so it is zero only for a power of two: 4096 & 4095 is
  // 0, while 4097 & 4096 is not.
  if (blockSize < kTailBlockMin || blockSize > kTailBlockMax || (blockSize & (blockSize - 1)) != 0 || count == 0)
    return false;
  // Set before the loop because BlocksOf divides by it.
  blockSize_ = blockSize;
  const uint8_t* at = bytes + kFixedBytes;
  const uint8_t* const end = bytes + size;
  uint64_t blocks = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (static_cast<uint32_t>(end - at) < kVolumeFixedBytes) return false;
    const uint64_t volumeSize = Little(at, 8);
    const auto units = static_cast<uint16_t>(Little(at + 8, 2));
    at += kVolumeFixedBytes;
    if (volumeSize == 0 || (k == 0) != (units == 0) || static_cast<uint32_t>(end - at) < 2u * units) return false;
    // Start plus the first volume's size must not wrap, since the launcher's file holds that
    // volume from Start on.
    if (k == 0 && volumeSize > UINT64_MAX - start) return false;
    if (k > 0 && !IsVolumeName(at, units)) return false;
    at += 2 * units;
    // Each volume adds at most 2^48 blocks: the sum stays far within 64 bits until it passes the resource.
    blocks += BlocksOf(volumeSize);
    // Each block needs kTailDigestSize bytes of the resource, so more than size / kTailDigestSize
    // blocks can never fit; checking on each pass also keeps the sum bounded.
    if (blocks > size / kTailDigestSize) return false;
  }
  // The digests must run exactly to the resource's last byte, with none missing and nothing extra.
  if (static_cast<uint64_t>(end - at) != blocks * kTailDigestSize) return false;
  volumeCount_ = count;
  start_ = start;
  volumes_ = bytes + kFixedBytes;
  digests_ = at;
  return true;
}

TailVolume TailLayout::At(const uint8_t* record, const uint8_t* digests) const {
  const auto units = static_cast<uint16_t>(Little(record + 8, 2));
  return {Little(record, 8), record + kVolumeFixedBytes, units, digests, record + kVolumeFixedBytes + 2 * units};
}

TailVolume TailLayout::After(const TailVolume& volume) const {
  // The next record starts where this record's name ends, and its digests start after this
  // volume's BlocksOf(size) digests.
  return At(volume.next, volume.digests + BlocksOf(volume.size) * kTailDigestSize);
}
