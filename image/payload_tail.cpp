/*
 * Writes a PayloadTail as the bytes of the KEL_TAIL resource and reads such bytes back, refusing
 * any that break the layout. The data is little-endian: the block size and the volume count in 32
 * bits each, then the first volume's start in 64 bits. Each volume follows as a 64-bit size and a
 * 16-bit count of UTF-16 units, then those units, and the digests run to the end.
 * ParseTailResource counts each volume's blocks as it reads them, so it can check the leftover
 * digest bytes against that count.
 */
#include "image/payload_tail.h"

#include <algorithm>

#include "support/file_io.h"
#include "support/little_endian.h"

namespace {

// Bytes before the first volume record: two 32-bit fields and one 64-bit one.
constexpr size_t kFixedBytes = 16;  // blockSize, volumeCount, start

uint64_t Little64(const std::vector<uint8_t>& bytes, size_t at) {
  // Low half first, as AppendLittle64 below writes it.
  return Little32(bytes, at) | uint64_t{Little32(bytes, at + 4)} << 32;
}

void AppendLittle64(std::vector<uint8_t>& out, uint64_t value) {
  AppendLittle32(out, static_cast<uint32_t>(value));
  AppendLittle32(out, static_cast<uint32_t>(value >> 32));
}

// value - 1 flips the lowest set bit and the zeros below it, so the AND is 0 only when one bit is
// set: 8 & 7 is 0, 12 & 11 is 8.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// A volume's name is one component in the launcher's folder: nothing that leaves it or names a device.
bool IsPlainName(const std::u16string& name) {
  // "." and ".." would name the folder itself or its parent.
  if (name.empty() || name == u"." || name == u"..") return false;
  return std::none_of(name.begin(), name.end(), [](char16_t unit) {
    return unit < 0x20 || unit == u'\\' || unit == u'/' || unit == u':' || unit == u'*' || unit == u'?' ||
           unit == u'"' || unit == u'<' || unit == u'>' || unit == u'|';
  });
}

}  // namespace

uint64_t PayloadTail::Size() const {
  uint64_t size = 0;
  for (const TailVolume& volume : volumes) size += volume.size;
  return size;
}

std::vector<uint8_t> TailResourceData(const PayloadTail& tail) {
  std::vector<uint8_t> data;
  AppendLittle32(data, tail.blockSize);
  AppendLittle32(data, static_cast<uint32_t>(tail.volumes.size()));
  AppendLittle64(data, tail.start);
  for (const TailVolume& volume : tail.volumes) {
    AppendLittle64(data, volume.size);
    AppendLittle16(data, static_cast<uint32_t>(volume.name.size()));
    for (char16_t unit : volume.name) AppendLittle16(data, unit);
  }
  data.insert(data.end(), tail.digests.begin(), tail.digests.end());
  return data;
}

PayloadTail ParseTailResource(const std::vector<uint8_t>& data) {
  const auto fault = [](const std::string& what) { return KelpackError("its payload's place (KEL_TAIL) " + what); };
  if (data.size() < kFixedBytes) throw fault("is cut short");
  PayloadTail tail;
  tail.blockSize = Little32(data, 0);
  const uint32_t count = Little32(data, 4);
  tail.start = Little64(data, 8);
  if (!IsPowerOfTwo(tail.blockSize) || tail.blockSize < kTailBlockMin || tail.blockSize > kTailBlockMax)
    throw fault("has a block size of " + std::to_string(tail.blockSize) + " bytes");
  if (count == 0) throw fault("names no volume");
  size_t at = kFixedBytes;
  uint64_t blocks = 0;
  for (uint32_t k = 0; k < count; ++k) {
    // The check measures the bytes left rather than computing at + 10, so it cannot wrap; at never
    // passes data.size().
    if (data.size() - at < 10) throw fault("is cut short");
    TailVolume volume;
    volume.size = Little64(data, at);
    const size_t units = Little16(data, at + 8);
    at += 10;
    if (data.size() - at < 2 * units) throw fault("is cut short");
    for (size_t i = 0; i < units; ++i) volume.name += static_cast<char16_t>(Little16(data, at + 2 * i));
    at += 2 * units;
    if (volume.size == 0) throw fault("has an empty volume");
    // The first volume is the launcher's own file, so its name must be empty; each later volume
    // must have a plain name.
    if (k == 0 ? !volume.name.empty() : !IsPlainName(volume.name))
      throw fault("names volume " + std::to_string(k + 1) + " unsafely");
    blocks += tail.BlocksOf(volume.size);
    tail.volumes.push_back(std::move(volume));
  }
  // Both tests are needed, because the quotient alone would accept up to kTailDigestSize - 1 stray
  // bytes.
  if ((data.size() - at) / kTailDigestSize != blocks || (data.size() - at) % kTailDigestSize != 0)
    throw fault("holds " + std::to_string(data.size() - at) + " bytes of digests for " + std::to_string(blocks) +
                " blocks");
  tail.digests.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
  return tail;
}
