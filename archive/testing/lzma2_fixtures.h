// Streams written by liblzma, kept as bytes for the builds that have no liblzma (the Windows ones): each
// fixture's input is made here the same way on every build, and its stored data (filter byte, dictionary
// byte, raw LZMA2 stream) was written once on the native build by lzma2_fixture_generator, whose output
// is lzma2_fixture_data.cpp:
//   build/host/archive/lzma2_fixture_generator > archive/testing/lzma2_fixture_data.cpp
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzma2_fixtures {

using Bytes = std::vector<uint8_t>;

// How liblzma wrote a fixture.
struct Settings {
  uint32_t preset;
  bool extreme;
  bool x86;
  uint32_t dictionarySize;  // 0: the preset's
  int lc, lp, pb;           // -1: the preset's
};

struct Recipe {
  std::string what;
  Settings settings;
  Bytes (*input)();
};

const std::vector<Recipe>& Recipes();

// The kinds of input the recipes use, for other tests too.
Bytes EnglishLike(size_t size, uint32_t seed);
Bytes RandomBytes(size_t size, uint32_t seed);

// The stored data of each recipe, in the same order, as the generator wrote it.
struct StoredFixture {
  const char* what;
  const char* hex;  // two hex digits a byte
};
extern const StoredFixture kStoredFixtures[];
extern const size_t kStoredFixtureCount;

Bytes FromHex(const char* hex);

}  // namespace lzma2_fixtures
