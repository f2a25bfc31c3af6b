// The framework's millisecond clock: from the time of day, never going backwards.
#pragma once

#include <windows.h>

#include <cstdint>

// Milliseconds since midnight (UTC) of the first reading's day. When the time of day is below the last
// reading's, whole days are added, so a passed midnight counts one day and a clock set back does not
// make the count go down.
uint32_t ClockMillis();

// Where ClockMillis reads the time: GetSystemTime unless a test sets another source (null: back to it).
// A new source starts a new count: its first reading is not adjusted.
using SystemTimeSource = void(WINAPI*)(SYSTEMTIME* time);
void SetClockTimeSource(SystemTimeSource source);
