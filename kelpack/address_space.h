// Whether a 32-bit launcher can extract its payload: the whole launcher is mapped into its address
// space, and each entry is decoded into buffers of its own size, one entry at a time.
#pragma once

#include <cstdint>
#include <string>

#include "archive/payload_archive.h"

// What a 32-bit launcher may use of the 4 GiB that a large-address-aware program has on 64-bit Windows:
// the rest is left to the system's DLLs, the stacks and the heap's own bookkeeping.
constexpr uint64_t kX86AddressSpace = 3ull << 30;

// The memory the extraction of one entry holds at once: a block of its decoded size, and as much again
// for each intermediate buffer of a compressed block's stages (prefix code, LZ copy); plain data,
// runs-only blocks, LZMA2 data (modes 4 and 5, decoded straight into the block) and data of a mode the
// launcher does not read need none.
uint64_t ExtractionMemory(const ArchiveEntry& entry);

// Empty when a 32-bit launcher of launcherSize bytes carrying `archive` stays within kX86AddressSpace;
// else a sentence saying what it would need and what to do instead.
std::string X86AddressSpaceProblem(uint64_t launcherSize, const PayloadArchive& archive);
