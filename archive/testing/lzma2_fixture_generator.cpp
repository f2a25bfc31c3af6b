// Writes lzma2_fixture_data.cpp: the stored data of each fixture recipe, encoded by liblzma. Run once on
// the native build when the recipes change (see lzma2_fixtures.h).
#include <cstdio>

#include "archive/testing/liblzma_oracle.h"
#include "archive/testing/lzma2_fixtures.h"

int main() {
  std::printf("// Written by lzma2_fixture_generator from the recipes of lzma2_fixtures.cpp: do not edit.\n");
  std::printf("#include \"archive/testing/lzma2_fixtures.h\"\n\nnamespace lzma2_fixtures {\n\n");
  std::printf("extern const StoredFixture kStoredFixtures[] = {\n");
  for (const lzma2_fixtures::Recipe& recipe : lzma2_fixtures::Recipes()) {
    const lzma2_fixtures::Settings& s = recipe.settings;
    liblzma_oracle::Options options;
    options.preset = s.preset;
    options.extreme = s.extreme;
    options.x86 = s.x86;
    options.dictionarySize = s.dictionarySize;
    options.lc = s.lc;
    options.lp = s.lp;
    options.pb = s.pb;
    const liblzma_oracle::Bytes stored = liblzma_oracle::StoredData(recipe.input(), options);
    std::printf("    {\"%s\",\n", recipe.what.c_str());
    for (size_t i = 0; i < stored.size(); i += 50) {
      std::printf("     \"");
      for (size_t k = i; k < stored.size() && k < i + 50; ++k) std::printf("%02x", stored[k]);
      std::printf("\"%s\n", i + 50 >= stored.size() ? "}," : "");
    }
  }
  std::printf("};\nextern const size_t kStoredFixtureCount = %zu;\n\n}  // namespace lzma2_fixtures\n",
              lzma2_fixtures::Recipes().size());
  return 0;
}
