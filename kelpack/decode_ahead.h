// Entries decoded ahead of their writing: extract's files are written one by one in the archive's order
// (so that of two entries with one name the later wins, and the messages come in order), while their
// data is decoded on worker threads, several entries at a time. LZMA2 decodes at about 70 MB/s a core,
// and writing a file costs a fraction of that.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/payload_archive.h"
#include "kelpack/entry_check.h"

class DecodeAhead {
 public:
  // Decoded data not yet taken stays under this, unless one entry alone is larger: enough to keep the
  // threads busy, little beside a 32-bit kelpack.exe's address space.
  static constexpr uint64_t kAheadBytes = 64 << 20;

  // Decodes *entries[i] for each i whose pointer is not null, with `threads` threads (none started for
  // 1: Take decodes then), at most aheadBytes of decoded size ahead. The entries must outlive this.
  DecodeAhead(std::vector<const ArchiveEntry*> entries, unsigned threads, uint64_t aheadBytes = kAheadBytes);
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;
  ~DecodeAhead();

  // The data of entry i, once decoded; called for each entry that is not null, in turn (null ones may
  // be left out; they give an empty EntryData). What DecodeEntryData threw for it (memory that could not be had) is thrown here.
  EntryData Take(size_t i);

 private:
  struct Slot {
    EntryData data;
    std::exception_ptr error;
    bool done = false;
  };

  uint64_t Weight(size_t i) const;
  void Serve();

  const std::vector<const ArchiveEntry*> entries_;
  const uint64_t allowance_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;          // the first entry no thread has taken up
  uint64_t aheadBytes_ = 0;  // decoded size of the entries taken up and not yet taken by the caller
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
