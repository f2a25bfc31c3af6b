// The resources through which kelpack and the launcher speak to each other, beside the payload: what a
// stub can do, which kelpack reads before it packs, and what a publisher asked of a launcher, which the
// launcher reads as it starts. Both are RT_RCDATA resources of 16-bit little-endian numbers.
#pragma once

#include <cstdint>

// The stub's: the highest storage mode its launchers read, then the launch options they honour. A stub
// without it reads modes 0 to 3 and honours none.
constexpr char kStubAbilitiesResource[] = "KEL_STUB";
constexpr uint16_t kModesBeforeLzma2 = 3;

// The launcher's, written by kelpack when the publisher asks for an option: the options, one bit each.
constexpr char kLaunchOptionsResource[] = "KEL_LAUNCH";
// Wait for install.exe, end with its exit code, then remove the files this run wrote.
constexpr uint16_t kLaunchWait = 0x1;
