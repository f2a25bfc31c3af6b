/*
 * Builds the inputs of the liblzma fixtures from fixed seeds and fixed rules, so every build makes
 * the bytes the stored streams were encoded from. It also turns the generator's hex text back into
 * bytes. The stored hex is matched to Recipes by position, so inserting or reordering a recipe
 * moves every fixture after it.
 */
#include "archive/testing/lzma2_fixtures.h"

#include <cstring>
#include <random>

#include "archive/testing/x86_samples.h"

namespace lzma2_fixtures {

// Draws words from the fixed list with the seeded generator. After each word comes a newline when
// the draw mod 12 is 0, a comma when it is 1, and a space otherwise. The text is then cut to
// exactly `size` bytes, so the last word may be cut short.
Bytes EnglishLike(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the",     "launcher", "unpacks", "files",  "into",    "a",     "folder",
                                       "and",     "starts",   "setup",   "of",     "product", "with",  "its",
                                       "options", "when",     "user",    "agrees", "to",      "install"};
  std::mt19937 random(seed);
  Bytes text;
  while (text.size() < size) {
    const char* word = kWords[random() % std::size(kWords)];
    text.insert(text.end(), word, word + std::strlen(word));
    const uint32_t gap = random() % 12;
    text.push_back(gap == 0 ? '\n' : gap == 1 ? ',' : ' ');
  }
  text.resize(size);
  return text;
}

Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  // Keeps the low eight bits of each 32-bit draw.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

const std::vector<Recipe>& Recipes() {
  // Built once, on the first call. The settings are in order: preset, extreme, x86, dictionary
  // size, then lc, lp and pb.
  static const std::vector<Recipe> recipes = {
      {"English-like text, preset 6", {6, false, false, 0, -1, -1, -1}, [] { return EnglishLike(16384, 1); }},
      {"code-like bytes, the x86 filter, preset 9e", {9, true, true, 0, -1, -1, -1},
       [] { return x86_samples::CodeLike(12288, 9); }},
      {"code-like bytes, lc 0 lp 2 pb 0, preset 1", {1, false, false, 0, 0, 2, 0},
       [] { return x86_samples::CodeLike(8192, 4); }},
      {"text, lc 4 lp 0 pb 4, a 4 KiB dictionary, preset 3", {3, false, false, 4096, 4, 0, 4},
       [] { return EnglishLike(8192, 2); }},
      {"random bytes: a stored chunk", {6, false, false, 0, -1, -1, -1}, [] { return RandomBytes(2048, 3); }},
      {"no bytes", {6, false, false, 0, -1, -1, -1}, [] { return Bytes(); }},
      {"one byte", {6, false, false, 0, -1, -1, -1}, [] { return Bytes{0x5A}; }},
      {"5 MiB of zeros: three LZMA chunks", {6, false, false, 0, -1, -1, -1}, [] { return Bytes(5 << 20, 0); }},
  };
  return recipes;
}

Bytes FromHex(const char* hex) {
  // Only lowercase digits decode correctly, as the generator writes them with %02x. An odd last
  // digit is dropped because each step needs two characters.
  auto digit = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
  Bytes bytes;
  for (; hex[0] && hex[1]; hex += 2) bytes.push_back(static_cast<uint8_t>(digit(hex[0]) << 4 | digit(hex[1])));
  return bytes;
}

}  // namespace lzma2_fixtures
