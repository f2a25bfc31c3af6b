/*
 * Turns the source's time of day into milliseconds, adding whole days when the seconds fall below
 * g_lastSeconds.
 */
#include "framework/clock.h"

namespace {

constexpr uint32_t kSecondsPerDay = 86400;

SystemTimeSource g_timeSource = GetSystemTime;
uint32_t g_lastSeconds = 0;

}  // namespace

void SetClockTimeSource(SystemTimeSource source) {
  g_timeSource = source ? source : GetSystemTime;
  g_lastSeconds = 0;
}

uint32_t ClockMillis() {
  SYSTEMTIME now;
  g_timeSource(&now);
  uint32_t seconds = now.wHour * 3600u + now.wMinute * 60u + now.wSecond;
  // Example: last 43210, now 43208, (2 + 86399) / 86400 = 1 day, giving 129608 seconds.
  if (seconds < g_lastSeconds) seconds += (g_lastSeconds - seconds + kSecondsPerDay - 1) / kSecondsPerDay * kSecondsPerDay;
  g_lastSeconds = seconds;
  return seconds * 1000u + now.wMilliseconds;
}
