// What the publisher asked of this launcher (kelpack pack's launcher options), read as the launch starts.
#pragma once

#include <windows.h>

#include <cstdint>

#include "resources/launcher_resources.h"

// The launch options (kLaunch* bits) in module's resource KEL_LAUNCH (null: the executable itself); 0
// without it, which keeps every behaviour as it always was.
uint16_t ReadLaunchOptions(HMODULE module = nullptr);
