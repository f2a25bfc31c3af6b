// A tree archive's entries walked once from its bytes, for what a walk over the mapped archive would find
// before reading: how the run after the index is laid out, and what follows it.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/entry_stream.h"
#include "archive/payload_archive.h"
#include "archive/tree_payload.h"
#include "kelpack/payload_reader.h"

// The entries in order from an archive's bytes, with their indexes, and what follows the last of them.
class EntryCursor {
 public:
  explicit EntryCursor(std::unique_ptr<PayloadReader> bytes) : bytes_(std::move(bytes)), stream_(*bytes_) {}

  EntryState Next(ArchiveEntry* entry);
  // The index of the entry Next gave last.
  int32_t Index() const { return index_; }
  // Once Next has given kNone: the bytes after the last entry that are not an entry (none when the archive
  // ends there, or with a header whose size 0 ends it).
  uint64_t Rest();

  EntryStream& stream() { return stream_; }
  const PayloadReader& bytes() const { return *bytes_; }

 private:
  std::unique_ptr<PayloadReader> bytes_;
  EntryStream stream_;
  int32_t index_ = -1;
  uint64_t end_ = 0;  // where the last entry given ends
};

struct TreeShape {
  int32_t entries = 0;      // headers found, well formed or not
  int32_t damaged = -1;     // the first entry of the tree (its index or its run) whose header breaks the layout
  bool indexIntact = false;
  int32_t runEntries = 0;   // of modes 22 then 30, well formed, after the index
  uint64_t runStored = 0;
  uint64_t runDecoded = 0;
  int dictionaryByte = -1;  // the run's, from its first entry; -1 when it names none
  int32_t after = 0;        // entries after the tree's
  uint64_t rest = 0;        // bytes after the last entry that are not an entry

  // Takes the next entry of a walk.
  void Add(int32_t index, EntryState state, const ArchiveEntry& entry);
};

// The shape of the tree whose bytes `cursor` reads, walked to their end.
TreeShape ShapeOf(EntryCursor& cursor);

// Opens the tree from `stream`, as TreePayload::Open opens a mapped archive: its index read, then the run
// that `shape` found checked whole before any of it is read (its headers well formed, its decoded sizes the
// index's RunBytes). The same codes.
int32_t OpenTree(TreePayload& tree, EntryStream& stream, const TreeShape& shape);
