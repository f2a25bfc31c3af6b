// Which filter goes before LZMA2 in a mode 4 or 5 entry, decided from the file's own header: free, and
// the same on every machine.
//
// Measured with this encoder (bench/lzma2_corpus --streams), the x86 filter on every file against none:
//   13 of Wine's 32-bit DLLs (kernelbase, user32, ntdll, msi... 52 MB): 0.24% to 0.99% smaller each,
//     0.63% in all;
//   the corpus of Wine's 64-bit DLLs (111 files, 103 MB): 0.13% larger in all, from 2.6% smaller to 5%
//     larger by file; choosing the better of the two for each file would gain 0.21%, for a second
//     encoding of every file.
// So 32-bit programs take the filter, and nothing else does.
#pragma once

#include <cstdint>
#include <span>

// kLzma2FilterX86 for a Windows program or DLL for 32-bit x86 (a PE file whose machine is i386), else
// kLzma2FilterNone.
uint8_t Lzma2FilterFor(std::span<const uint8_t> input);
