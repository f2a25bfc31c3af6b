// A keyed digest of a file's bytes, for a file too large to be compared byte by byte with what was
// written: the bytes, four at a time as a little-endian number below 2^32, are the coefficients of a
// polynomial evaluated at the key modulo the prime 2^61 - 1, the byte count the last coefficient. Two
// different contents of at most n coefficients have the same digest for at most n of the 2^61 - 1 keys,
// so another program that does not know the key makes a changed file pass for the original only by a
// chance of n in 2^61 (about one in ten thousand million for 2 GiB). A program that can read the
// launcher's memory knows the key, but it could then change what the launcher does anyway.
#pragma once

#include <cstddef>
#include <cstdint>

class ContentDigest {
 public:
  static constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;

  // A key below kPrime (taken modulo it otherwise).
  explicit ContentDigest(uint64_t key);

  void Add(const uint8_t* bytes, size_t size);
  // The digest of everything added; Add may go on after it.
  uint64_t Value() const;

 private:
  uint64_t key_;
  uint64_t state_ = 0;
  uint64_t count_ = 0;
  uint8_t pending_[4] = {};  // the bytes of a coefficient not yet whole
};
