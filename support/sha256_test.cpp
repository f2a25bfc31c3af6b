/*
 * Checks Sha256 against known digests, feeding each text whole and in pieces of several sizes, and
 * checks that Finish leaves the object ready for a new message.
 */
#include "support/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const uint8_t* digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  // Two hex digits per byte, high nibble first, giving 64 characters for the 32-byte digest.
  for (int i = 0; i < Sha256::kSize; ++i) text += {kDigits[digest[i] >> 4], kDigits[digest[i] & 15]};
  return text;
}

std::string DigestOf(const std::string& text, size_t piece) {
  Sha256 sha;
  for (size_t at = 0; at < text.size(); at += piece) {
    // The last piece takes what remains: 1000000 bytes in pieces of 7 end with a piece of 1 byte.
    // An empty text makes no Add call at all.
    const size_t size = text.size() - at < piece ? text.size() - at : piece;
    sha.Add(reinterpret_cast<const uint8_t*>(text.data()) + at, size);
  }
  uint8_t digest[Sha256::kSize];
  sha.Finish(digest);
  return Hex(digest);
}

// FIPS 180-4's examples, and lengths around the padding's edges (55, 56 and 64 bytes: the length fits in
// the last block, or needs one more), each fed whole and in uneven pieces. The digests of the others come
// from coreutils' sha256sum.
TEST(Sha256, KnownDigestsWhateverThePieces) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // A piece of 1000001 exceeds every text, so each one goes in a single Add; pieces of 1 and 7
  // split the data across block edges.
  for (const auto& c : cases)
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000001}})
      EXPECT_EQ(DigestOf(c.text, piece), c.digest) << c.text.size() << " bytes in pieces of " << piece;
}

// The second digest matches the first only if Finish restored the initial state and cleared the
// byte count.
TEST(Sha256, StartsOverAfterFinishing) {
  Sha256 sha;
  uint8_t first[Sha256::kSize], second[Sha256::kSize];
  sha.Add(reinterpret_cast<const uint8_t*>("abc"), 3);
  sha.Finish(first);
  sha.Add(reinterpret_cast<const uint8_t*>("abc"), 3);
  sha.Finish(second);
  EXPECT_EQ(Hex(first), Hex(second));
}

}  // namespace
