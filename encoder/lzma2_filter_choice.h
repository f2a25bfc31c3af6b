// Which filter goes before LZMA2 in a mode 4 or 5 entry, decided from the file's own header.
#pragma once

#include <cstdint>
#include <span>

// kLzma2FilterX86 for a Windows program or DLL for 32-bit x86 (a PE file whose machine is i386), else
// kLzma2FilterNone.
uint8_t Lzma2FilterFor(std::span<const uint8_t> input);
