#include "image/pe_checksum.h"

namespace {

// Keeps the sum's value modulo 0xFFFF and whether it is 0, in 16 bits.
uint64_t Fold(uint64_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

}  // namespace

void RunningPeChecksum::Add(std::span<const uint8_t> bytes) {
  size_t i = 0;
  if (size_ % 2 && !bytes.empty()) {
    if (!IsChecksumField(size_ - 1)) sum_ += pendingByte_ | uint32_t{bytes[0]} << 8;
    i = 1;
  }
  const uint64_t firstWord = size_ + i;
  uint64_t sum = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += bytes[i] | uint32_t{bytes[i + 1]} << 8;
  // The field's words were summed with the rest, which keeps the loop free of tests; they come off here.
  for (const uint64_t field : {checksumOffset_, checksumOffset_ + 2})
    if (field % 2 == 0 && field >= firstWord && field - size_ + 1 < bytes.size()) {
      const size_t at = static_cast<size_t>(field - size_);
      sum -= bytes[at] | uint32_t{bytes[at + 1]} << 8;
    }
  sum_ = Fold(sum_ + Fold(sum));
  if (i < bytes.size()) pendingByte_ = bytes[i];
  size_ += bytes.size();
}

uint32_t RunningPeChecksum::Value() const {
  // A last odd byte counts as a word of its own.
  const uint64_t sum = Fold(sum_ + (size_ % 2 ? pendingByte_ : 0));
  return static_cast<uint32_t>(sum + size_);
}

uint32_t PeChecksum(const std::vector<uint8_t>& bytes, size_t checksumOffset) {
  RunningPeChecksum checksum(checksumOffset);
  checksum.Add(bytes);
  return checksum.Value();
}
