// Whether a 32-bit launcher can start and extract its payload. Windows maps the whole launcher, payload and
// all, in one range of the program's address space before any of its code runs; the extraction then
// decodes each entry into buffers of its own size, or each run through a window of its dictionary's, or a
// tree's run so beside its index.
#pragma once

#include <cstdint>
#include <string>

#include "archive/payload_archive.h"

// The largest image a 32-bit program can map. Measured in 32-bit Wine: an image of 0x3FC00000 bytes
// starts, one of 0x3FC01000 does not ("Not enough memory" from the loader), whatever the payload. The image
// needs one free range below the system's DLLs, which 32-bit Windows keeps near the top of the 2 GiB.
constexpr uint64_t kX86LargestImage = 1020ull << 20;

// What a 32-bit launcher may use, image and extraction together. A large-address-aware program has 4 GiB
// on 64-bit Windows, of which the system's DLLs, the stacks and the heap's own bookkeeping take part;
// 32-bit Windows gives every program 2 GiB in all, and the system's part is taken from them too.
constexpr uint64_t kX86AddressSpace = 3ull << 30;
constexpr uint64_t kX86AddressSpaceOn32BitWindows = (2ull << 30) - (256ull << 20);

// The memory the extraction of one entry holds at once: a block of its decoded size, and as much again
// for each intermediate buffer of a compressed block's stages (prefix code, LZ copy); plain data,
// runs-only blocks, LZMA2 data (modes 4 and 5, decoded straight into the block) and data of a mode the
// launcher does not read need none. An entry of a run holds nothing of its own: see RunMemory.
uint64_t ExtractionMemory(const ArchiveEntry& entry);

// The window the launcher decodes the run that starts at `first` through.
uint64_t RunMemory(const PayloadArchive& archive, const ArchiveEntry& first, int32_t firstIndex);

// What the extraction of a tree holds at once: its decoded index, the table of its folders (12 bytes a
// folder) and its run's window.
uint64_t TreeMemory(const PayloadArchive& archive);

// What kelpack says of a 32-bit launcher: a refusal when it cannot start or cannot extract its payload on
// any Windows, else a warning when it can only on 64-bit Windows; each a sentence naming the bound.
struct X86Verdict {
  std::string refusal;
  std::string warning;
};

// mappedSize: the launcher's SizeOfImage. A tree's archive may be given up to its index alone, with the
// window of its run as `treeRunWindow`: kelpack need not hold a large run in memory to judge it.
X86Verdict JudgeX86Launcher(uint64_t mappedSize, const PayloadArchive& archive, uint64_t treeRunWindow = 0);
