#include "support/name_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FoldName, NamesWindowsTakesForOne) {
  const struct {
    std::string one, other;
  } same[] = {
      {"readme.txt", "README.TXT"},
      {"\xC5\x82\xC3\xB3\x64\xC5\xBA.txt", "\xC5\x81\xC3\x93\x44\xC5\xB9.TXT"},  // łódź, ŁÓDŹ
      {"\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\x91\xCE\x92\xCE\x93"},                  // αβγ, ΑΒΓ
      {"\xD0\xB6", "\xD0\x96"},                                                  // ж, Ж
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},                                // été, ÉTÉ
  };
  for (const auto& c : same) EXPECT_EQ(FoldName(c.one), FoldName(c.other)) << c.one << " " << c.other;
  const struct {
    std::string one, other;
  } different[] = {
      {"a", "b"},
      {"e", "\xC3\xA9"},                        // e, é: accents count
      {"\xE8\xAA\xAC", "\xE8\xAA\xAD"},          // two ideographs
      {"\xC3\x9F", "ss"},                        // ß is no SS to Windows
  };
  for (const auto& c : different) EXPECT_NE(FoldName(c.one), FoldName(c.other)) << c.one << " " << c.other;
}

}  // namespace
