#include "archive/memory_block.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/memory_zone.h"

namespace {

TEST(CtMem, SizeIsAtLeast256AndZeroGivesNoBlock) {
  struct Case {
    int32_t requested, size;
  } const cases[] = {{1, 256}, {255, 256}, {256, 256}, {257, 257}, {-1, 256}, {INT32_MIN, 256}, {100000, 100000}};
  for (const Case& c : cases) {
    CtMem block(c.requested);
    ASSERT_NE(block.data(), nullptr) << c.requested;
    EXPECT_EQ(block.size(), c.size) << c.requested;
  }
  CtMem none(0);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.size(), 0);
}

TEST(CtMem, EveryByteStartsAtZero) {
  // Dirty the heap first, so a block that merely reuses freed memory would show it.
  for (int round = 0; round < 4; ++round) {
    {
      CtMem dirty(70000);
      ASSERT_NE(dirty.data(), nullptr);
      std::fill_n(dirty.data(), dirty.size(), 0xA5);
    }
    CtMem fresh(70000);
    ASSERT_NE(fresh.data(), nullptr);
    EXPECT_TRUE(std::all_of(fresh.data(), fresh.data() + fresh.size(), [](unsigned char b) { return b == 0; }));
  }
}

TEST(CtMem, TheBlockStaysAtOneAddress) {
  CtMem block(4096);
  unsigned char* const first = block.data();
  std::fill_n(first, block.size(), 0x5A);
  // Other allocations and releases around it must not move a locked block.
  for (int i = 1; i < 64; ++i) {
    CtMem other(i * 1000);
    EXPECT_EQ(block.data(), first);
  }
  EXPECT_TRUE(std::all_of(first, first + block.size(), [](unsigned char b) { return b == 0x5A; }));
}

TEST(CtDynMemZone, TheGlobalZoneHoldsItsBlockFromStartUp) {
  // Test programs reach here after static initialisation, as the launcher's entry does.
  EXPECT_EQ(CtDynMemZone::kSize, 262144);
  EXPECT_NE(g_dynMemZone.data(), nullptr);
  EXPECT_EQ(g_dynMemZone.size(), 262144);
  EXPECT_EQ(g_dynMemZone.data()[0], 0);
  EXPECT_EQ(g_dynMemZone.data()[262143], 0);
}

}  // namespace
