// The walk over an archive's entries that the commands share: every index until the walk ends.
#pragma once

#include <cstdint>

#include "archive/payload_archive.h"

// Calls visit(index, state, entry) for each index from 0 while the walk finds a header (entry is filled
// when state is kPresent) and visit returns true; returns how many headers it found. Each entry is found
// from the one before it.
template <typename Visit>
int32_t WalkEntries(const PayloadArchive& archive, Visit visit) {
  EntryWalk walk(archive);
  for (;;) {
    ArchiveEntry entry{};
    const EntryState state = walk.Next(&entry);
    if (state == EntryState::kNone) return walk.Index() + 1;
    if (!visit(walk.Index(), state, entry)) return walk.Index();
  }
}
