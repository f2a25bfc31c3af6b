// A resource of the launcher's own image: its bytes stay loaded for the life of the process.
#pragma once

#include <windows.h>

#include <cstdint>

// The bytes of the resource `found` (null when it is not there), and their size in *size.
const uint8_t* ResourceData(HMODULE module, HRSRC found, uint32_t* size);
