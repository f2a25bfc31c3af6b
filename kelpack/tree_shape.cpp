/*
 * Walks a tree archive's entries once and records how they are laid out, without decoding any of
 * them. EntryCursor counts the entries and remembers where the last whole one ended. ShapeOf feeds
 * each entry to TreeShape::Add and then asks the cursor for the bytes left over. OpenTree later
 * checks the opened tree against that shape.
 */
#include "kelpack/tree_shape.h"

#include "archive/archive_format.h"
#include "archive/compress_error.h"

EntryState EntryCursor::Next(ArchiveEntry* entry) {
  const EntryState state = stream_.Next(entry);
  if (state == EntryState::kNone) return state;
  ++index_;
  end_ = stream_.Position();
  return state;
}

uint64_t EntryCursor::Rest() {
  // The stream has read the header that ended it, or the bytes that were too few for one: a whole header
  // is one whose size 0 ends the archive.
  const uint64_t read = stream_.Position() - end_;
  if (read == 0 || read == kEntryHeaderBytes) return 0;
  uint64_t rest = read;
  uint8_t scratch[4096];
  // Reads the source to its end, so the count also covers bytes the stream never reached.
  for (size_t got; (got = bytes_->Read(scratch, sizeof scratch)) > 0;) rest += got;
  return rest;
}

void TreeShape::Add(int32_t index, EntryState state, const ArchiveEntry& entry) {
  entries = index + 1;
  if (index == 0) {
    // A malformed index sets damaged to 0, so no later entry can join a run, since inRun needs
    // damaged < 0.
    if (state == EntryState::kMalformed) damaged = 0;
    indexIntact = state == EntryState::kPresent && entry.intact;
    return;
  }
  // An entry joins the run only while nothing else has come between it and the index. For example,
  // the entry at index 3 joins only when runEntries is 2 and after is 0.
  const bool inRun = after == 0 && damaged < 0 && runEntries == index - 1;
  if (inRun && state == EntryState::kMalformed) {
    damaged = index;
    return;
  }
  if (inRun && entry.mode == (index == 1 ? kModeTreeData : kModeTreeDataContinues)) {
    if (index == 1 && entry.storedLength >= kLzma2HeaderBytes) dictionaryByte = entry.stored[1];
    ++runEntries;
    runStored += static_cast<uint64_t>(entry.storedLength);
    runDecoded += static_cast<uint64_t>(entry.decodedSize);
    return;
  }
  ++after;
}

TreeShape ShapeOf(EntryCursor& cursor) {
  TreeShape shape;
  ArchiveEntry entry{};
  for (EntryState state; (state = cursor.Next(&entry)) != EntryState::kNone;) shape.Add(cursor.Index(), state, entry);
  shape.rest = cursor.Rest();
  return shape;
}

int32_t OpenTree(TreePayload& tree, EntryStream& stream, const TreeShape& shape) {
  if (const int32_t error = tree.Open(stream)) return error;
  if (shape.damaged > 0) return CT_ERR_TREE_ENTRY_DAMAGED;
  // A damaged run fails before the sizes are compared; otherwise the run's decoded sizes must add
  // up exactly to RunBytes.
  return shape.runDecoded == tree.index().RunBytes() ? CT_OK : CT_ERR_TREE_DATA;
}
