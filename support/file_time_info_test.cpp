/*
 * Pins down the decimal conversion of key values, the key search, and that written lines read back
 * as the same words.
 */
#include "support/file_time_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A sign must touch the digits: "- 5" stops at the blank and gives 0.
TEST(InfoWord, ConvertsLikeTheLauncher) {
  struct Case {
    const char* text;
    uint32_t word;
  } const cases[] = {
      {"", 0},           {"0", 0},           {"123", 123},       {"  42", 42},      {"\t+7", 7},
      {"-1", 0xFFFFFFFF}, {"4294967295", 4294967295u}, {"3000000000", 3000000000u},
      {"4294967296", 0},  // wraps modulo 2^32
      {"12ab", 12},       {"x12", 0},         {"- 5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(InfoWord(c.text), c.word) << c.text;
}

TEST(ReadFileTimeInfo, ReadsBothWords) {
  uint32_t low = 1, high = 1;
  EXPECT_TRUE(ReadFileTimeInfo("\r\nDWCL=3567587328\r\nDWCH=30000000", 0, &low, &high));
  EXPECT_EQ(low, 3567587328u);
  EXPECT_EQ(high, 30000000u);

  // The leading x puts the CR LF before the key inside the text; DWCL is absent, so low is 0.
  EXPECT_TRUE(ReadFileTimeInfo("x\r\ndwch=5", 0, &low, &high)) << "keys fold case; one alone counts";
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 5u);

  // DWCL has no CR LF before it and DWCH is absent, so nothing is found.
  EXPECT_FALSE(ReadFileTimeInfo("DWCL=1\r\nOther=2", 0, &low, &high)) << "a key on the first line is not one";
  EXPECT_FALSE(ReadFileTimeInfo("\r\nDWCL=\r\nDWCH=", 0, &low, &high));
  EXPECT_FALSE(ReadFileTimeInfo(nullptr, 0, &low, &high));

  // The 19 digits are cut to 123456789012345, whose conversion wraps modulo 2^32.
  EXPECT_TRUE(ReadFileTimeInfo("\r\nDWCL=1234567890123456789", 0, &low, &high));
  EXPECT_EQ(low, InfoWord("123456789012345")) << "a value is cut to 15 characters";
}

TEST(WriteFileTimeInfo, WritesTheTwoLinesAndReadsBack) {
  char info[128];
  const int length = WriteFileTimeInfo(info, sizeof info, 4294967295u, 30828877u);
  EXPECT_EQ(std::string(info, length), "\r\nDWCL=4294967295\r\nDWCH=30828877");
  uint32_t low = 0, high = 0;
  EXPECT_TRUE(ReadFileTimeInfo(info, length, &low, &high));
  EXPECT_EQ(low, 4294967295u);
  EXPECT_EQ(high, 30828877u);
}

}  // namespace
