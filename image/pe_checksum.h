// The checksum in an image's optional header, which Windows checks for drivers and signed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The checksum of an image file as the loader computes it (the checksum field itself read as 0).
uint32_t PeChecksum(const std::vector<uint8_t>& bytes, size_t checksumOffset);

// The same checksum over a file given in pieces of any sizes, so that a launcher larger than memory is
// summed as it is written. The loader's sum folds its carry back in after every 16-bit word; words are
// summed here without folding and folded once at the end, which gives the same value: both are the sum
// modulo 0xFFFF, 0 only when every word is 0, else in 1..0xFFFF.
class RunningPeChecksum {
 public:
  explicit RunningPeChecksum(uint64_t checksumOffset) : checksumOffset_(checksumOffset) {}

  void Add(std::span<const uint8_t> bytes);

  // The checksum of the bytes added so far, as a whole file.
  uint32_t Value() const;

 private:
  bool IsChecksumField(uint64_t wordOffset) const {
    return wordOffset == checksumOffset_ || wordOffset == checksumOffset_ + 2;
  }

  uint64_t checksumOffset_;
  uint64_t size_ = 0;
  uint64_t sum_ = 0;         // of the whole words so far, the checksum field's left out
  uint8_t pendingByte_ = 0;  // the first byte of a word that the last piece ended inside (size_ odd)
};
