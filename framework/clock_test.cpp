/*
 * Tests ClockMillis against a fake source returning g_fakeTime, installed before each Clock test
 * and removed after it. It also checks that a PERIODE_NODE made with (3, 3) ticks on every third
 * timer call. PeriodeTest reaches TimerProc through a derived class, outside the anonymous
 * namespace.
 */
#include "framework/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/periode.h"

namespace {

SYSTEMTIME g_fakeTime;

void WINAPI FakeTime(SYSTEMTIME* time) { *time = g_fakeTime; }

void SetFake(WORD hour, WORD minute, WORD second, WORD milliseconds) {
  g_fakeTime = {};
  g_fakeTime.wHour = hour;
  g_fakeTime.wMinute = minute;
  g_fakeTime.wSecond = second;
  g_fakeTime.wMilliseconds = milliseconds;
}

class Clock : public ::testing::Test {
 protected:
  void SetUp() override { SetClockTimeSource(FakeTime); }
  void TearDown() override { SetClockTimeSource(nullptr); }
};

TEST_F(Clock, MillisecondsOfTheDay) {
  SetFake(10, 0, 0, 250);
  EXPECT_EQ(ClockMillis(), 36000250u);
}

TEST_F(Clock, MidnightAddsADay) {
  SetFake(23, 59, 59, 900);
  EXPECT_EQ(ClockMillis(), 86399900u);
  SetFake(0, 0, 0, 100);
  // 0:00:00.100 is below 23:59:59, so one day is added: 86400000 plus 100.
  EXPECT_EQ(ClockMillis(), 86400100u);
  SetFake(0, 0, 1, 0);
  EXPECT_EQ(ClockMillis(), 86401000u) << "later readings of the new day stay in it";
}

TEST_F(Clock, ATimeSetBackNeverGoesBackwards) {
  SetFake(12, 0, 10, 0);
  const uint32_t before = ClockMillis();
  SetFake(12, 0, 8, 0);
  // 12:00:08 after 12:00:10 adds a day: 43208 + 86400 − 43210 = 86398 seconds.
  EXPECT_EQ(ClockMillis() - before, 86398000u);
}

class Countdown : public PERIODE_NODE {
 public:
  Countdown() : PERIODE_NODE(3, 3) {}
  void Tick(TIMER_CALL* call) override { ticks.push_back(call->time); }
  std::vector<DWORD> ticks;
};

}  // namespace

class PeriodeTest : public PERIODE {
 public:
  static void Call(DWORD time) { TimerProc(nullptr, WM_TIMER, 1, time); }
};

namespace {

TEST(PERIODE, ANodeTicksOnEveryThirdCall) {
  Countdown node;
  AddPeriodeNode(node);
  for (DWORD call = 1; call <= 9; ++call) PeriodeTest::Call(call);
  RemovePeriodeNode(node);
  // Call 10 comes after removal, so the ticks stop at 9.
  PeriodeTest::Call(10);
  EXPECT_EQ(node.ticks, (std::vector<DWORD>{3, 6, 9}));
}

}  // namespace
