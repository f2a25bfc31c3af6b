// Entries decoded ahead of their writing: extract's files are written one by one in the archive's order
// (so that of two entries with one name the later wins, and the messages come in order), while their
// data is decoded on worker threads, several entries at a time; a run's entries, which decode only one
// after the other, on one thread, beside the writing. LZMA2 decodes at about 70 MB/s a core, and writing
// a file costs a fraction of that.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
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

  // Decodes *entries[i], the archive's entries in the walk's order (null for one whose header is
  // malformed), for each i that is wanted, and a run's entries that are not for the ones after them,
  // with `threads` threads (none started for 1: Take decodes then), at most aheadBytes of decoded size
  // ahead. The archive and the entries must outlive this.
  DecodeAhead(const PayloadArchive& archive, std::vector<const ArchiveEntry*> entries, std::vector<bool> wanted,
              unsigned threads, uint64_t aheadBytes = kAheadBytes);
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;
  ~DecodeAhead();

  // The data of entry i, once decoded; called for each entry that is wanted, in turn (others may be
  // left out; they give an empty EntryData). What the decoding threw for it (memory that could not be
  // had) is thrown here.
  EntryData Take(size_t i);

  // Data the caller is done with: its buffer is kept for an entry still to decode, while the buffers
  // kept stay under the allowance.
  void GiveBack(EntryData data);

 private:
  struct Slot {
    EntryData data;
    std::exception_ptr error;
    bool done = false;
  };

  // Entries that one thread decodes in turn: one entry of its own, or a whole run.
  struct Job {
    size_t next = 0, end = 0;
    std::unique_ptr<EntryDecoding> run;
    BlockStageBuffers stages;  // the thread's, from one entry to the next
  };

  uint64_t Weight(size_t i) const;
  // The smallest buffer kept that holds `bytes`, or none.
  EntryData TakeSpare(size_t bytes);
  // Decodes the job's next entry, taking up the next job first when this one is done; the lock is held
  // on entry and on exit. False when no job is left.
  bool DecodeStep(std::unique_lock<std::mutex>& lock, Job& job);
  void Serve();

  const PayloadArchive archive_;
  const std::vector<const ArchiveEntry*> entries_;
  const std::vector<bool> wanted_;
  const uint64_t allowance_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;          // the first entry no thread has taken up
  size_t firstUndone_ = 0;   // the first entry not yet decoded
  uint64_t aheadBytes_ = 0;  // decoded size of the entries taken up and not yet taken by the caller
  bool stopping_ = false;
  std::vector<EntryData> spares_;
  uint64_t spareBytes_ = 0;
  Job callersJob_;  // without threads, the caller decodes
  std::vector<std::thread> threads_;
};
