#include "launcher/open_payload.h"

#include <gtest/gtest.h>

#include <string>

#include "launcher/launch_plan.h"

namespace {

// This test program carries a payload of its own (open_payload_test.rc): one plain entry "setup.ist"
// whose data is "Install=Dravix".
TEST(OpenPayload, FindsTheExecutablesOwnResource) {
  const PayloadArchive payload = OpenPayload();
  ASSERT_NE(payload.base, nullptr);
  EXPECT_EQ(payload.size, 4 + 24 + 9 + 14);
  const LaunchPlan plan = ScanPayload(payload);
  EXPECT_STREQ(plan.productName, "Dravix");
  EXPECT_STREQ(plan.autoInstallName, "");
}

TEST(OpenPayload, AModuleWithoutPayloadGivesAnEmptyView) {
  const PayloadArchive payload = OpenPayload(GetModuleHandleA("kernel32.dll"));
  EXPECT_EQ(payload.base, nullptr);
  EXPECT_EQ(payload.size, 0);
  const LaunchPlan plan = ScanPayload(payload);
  EXPECT_STREQ(plan.productName, "");
  EXPECT_STREQ(plan.autoInstallName, "");
}

}  // namespace
