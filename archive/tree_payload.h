// A tree payload read as a whole: its index entry decoded and checked, then its files in order, their bytes
// from the index (inline files) or from the run that follows it, decoded through a window bounded by the
// run's dictionary whatever the files hold. The archive is mapped, or read once from its bytes in order
// (EntryStream), which takes one entry in memory at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/entry_stream.h"
#include "archive/local_heap.h"
#include "archive/lzma2_run.h"
#include "archive/payload_archive.h"
#include "archive/tree_index.h"

// Whether the archive is a tree: its first entry's mode is the tree index's (the checkword not looked at).
bool IsTreeArchive(const PayloadArchive& archive);

// Hears of the files in the index's order.
class TreeFileVisitor {
 public:
  // A file starts: its bytes follow through Take (none for an empty file).
  virtual bool Begin(const TreeFile& file) = 0;
  virtual bool Take(const uint8_t* bytes, size_t size) = 0;
  // It has ended; `whole` holds its bytes when they are all still in memory (an inline file's, or a run
  // file's that the window still holds), else null. False from any of the three stops the reading.
  virtual bool End(const TreeFile& file, const uint8_t* whole) = 0;

 protected:
  ~TreeFileVisitor() = default;
};

class TreePayload {
 public:
  TreePayload() = default;
  TreePayload(const TreePayload&) = delete;
  TreePayload& operator=(const TreePayload&) = delete;
  ~TreePayload();

  // Reads the archive's first entry, which must be a tree's index, intact and decoding, and finds the run
  // after it (the entries of modes 22 and 30 that follow, well formed), whose decoded sizes must add up to
  // the index's RunBytes. CT_OK, or the CompressErrorCode of the first fault (CT_ERR_TREE_ENTRY_DAMAGED
  // for a wrong checkword or a header that breaks the layout). A fault of the run leaves the index read.
  // The run's checkwords are checked as ReadFiles reaches each entry. The archive must outlive this.
  int32_t Open(const PayloadArchive& archive);
  // The same from a stream, whose first entry is read: the run is left for ReadFiles to read on from the
  // stream, which can be read once, its entries' decoded sizes checked against the index's RunBytes as
  // each one comes (RunEntries stays 0). The stream must outlive this.
  int32_t Open(EntryStream& stream);

  const TreeIndex& index() const { return index_; }
  // The index's own size, decoded.
  int32_t IndexBytes() const { return first_.decodedSize; }
  // How many entries the run has.
  int32_t RunEntries() const { return runEntries_; }

  // Every file in order to the visitor: CT_OK; CT_STOPPED when the visitor stopped; or the code of the
  // run's first fault (a data entry's wrong checkword or broken layout, data that does not decode, the
  // run's decoded bytes more or fewer than the files'), after the files before it. An entry whose
  // decodedSize would take the run past the files' bytes is refused before it is decoded, a run that ends
  // short never ends its last file, and the file that takes the run's last byte ends only once the run
  // has ended as it should: a run of the wrong size, or one whose end does not decode, is found before
  // its last file ends. Opened from an archive, it may be read again; from a stream, once.
  int32_t ReadFiles(TreeFileVisitor& visitor) const;

 private:
  void Release();
  int32_t ReadIndex(EntryState state);
  int32_t ReadRun(EntrySource& entries, TreeFileVisitor& visitor) const;

  PayloadArchive archive_;
  EntryStream* stream_ = nullptr;  // when opened from a stream
  LocalBlock indexBlock_{nullptr, nullptr};
  TreeIndex index_;
  ArchiveEntry first_{};  // the index's entry
  int32_t runEntries_ = 0;
};
