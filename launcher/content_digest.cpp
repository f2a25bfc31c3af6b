#include "launcher/content_digest.h"

namespace {

// (a * b) mod 2^61 - 1 for a and b below 2^61, in 64-bit arithmetic only, which the 32-bit launcher
// has too: 2^61 counts as 1, so a product's bits above 61 fold back onto its low bits.
uint64_t MultiplyModPrime(uint64_t a, uint64_t b) {
  constexpr uint64_t kPrime = ContentDigest::kPrime;
  const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const uint64_t low = aLow * bLow;                    // below 2^64
  const uint64_t middle = aLow * bHigh + aHigh * bLow;  // below 2^62, worth 2^32 each
  const uint64_t high = aHigh * bHigh;                 // below 2^58, worth 2^64 = 8 * 2^61 each
  uint64_t sum = (low & kPrime) + (low >> 61) + (high << 3) + (middle >> 29) + ((middle & ((1u << 29) - 1)) << 32);
  sum = (sum & kPrime) + (sum >> 61);
  sum = (sum & kPrime) + (sum >> 61);
  return sum >= kPrime ? sum - kPrime : sum;
}

uint64_t Word(const uint8_t* p) {
  return uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24;
}

uint64_t Step(uint64_t state, uint64_t coefficient, uint64_t key) {
  uint64_t sum = state + coefficient;  // below 2^61 + 2^32
  if (sum >= ContentDigest::kPrime) sum -= ContentDigest::kPrime;
  return MultiplyModPrime(sum, key);
}

}  // namespace

ContentDigest::ContentDigest(uint64_t key) : key_(key % kPrime) {}

void ContentDigest::Add(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  // First the coefficient that earlier bytes began.
  if ((count_ & 3) != 0) {
    while ((count_ & 3) != 0 && i < size) pending_[count_++ & 3] = bytes[i++];
    if ((count_ & 3) != 0) return;
    state_ = Step(state_, Word(pending_), key_);
  }
  for (; i + 4 <= size; i += 4, count_ += 4) state_ = Step(state_, Word(bytes + i), key_);
  for (; i < size; ++i) pending_[count_++ & 3] = bytes[i];
}

uint64_t ContentDigest::Value() const {
  // The last, unfinished coefficient with zeros for its missing bytes, then the count: no two contents
  // that differ only in trailing zero bytes give one polynomial.
  uint64_t state = state_;
  if ((count_ & 3) != 0) {
    uint64_t last = 0;
    for (uint64_t k = 0; k < (count_ & 3); ++k) last |= uint64_t{pending_[k]} << (8 * k);
    state = Step(state, last, key_);
  }
  return Step(state, count_ % ContentDigest::kPrime, key_);
}
