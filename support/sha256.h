// SHA-256 (FIPS 180-4), fed in pieces of any size: what binds a payload kept outside the launcher's image
// to the image, block by block. Plain code with no allocation, for the launcher and kelpack alike.
#pragma once

#include <cstddef>
#include <cstdint>

class Sha256 {
 public:
  static constexpr int kSize = 32;

  Sha256();
  void Add(const uint8_t* bytes, size_t size);
  // Writes the digest of everything added; the object starts over afterwards.
  void Finish(uint8_t digest[kSize]);

 private:
  void Compress(const uint8_t block[64]);

  uint32_t state_[8];
  uint64_t count_ = 0;  // bytes added
  uint8_t pending_[64];
};
