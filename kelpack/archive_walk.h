// The walk over an archive's entries that the commands share: every index until the walk ends.
#pragma once

#include <cstdint>

#include "archive/payload_archive.h"

// Calls visit(index, state, entry) for each index from 0 while InspectEntry finds a header (entry is
// filled when state is kPresent) and visit returns true; returns how many headers it found.
template <typename Visit>
int32_t WalkEntries(const PayloadArchive& archive, Visit visit) {
  int32_t index = 0;
  for (;; ++index) {
    ArchiveEntry entry{};
    const EntryState state = archive.InspectEntry(index, &entry);
    if (state == EntryState::kNone || !visit(index, state, entry)) return index;
  }
}
