#include "kelpack/decode_ahead.h"

#include <algorithm>
#include <utility>

#include "archive/archive_format.h"

DecodeAhead::DecodeAhead(const PayloadArchive& archive, std::vector<const ArchiveEntry*> entries,
                         std::vector<bool> wanted, unsigned threads, uint64_t aheadBytes)
    : archive_(archive),
      entries_(std::move(entries)),
      wanted_(std::move(wanted)),
      allowance_(aheadBytes),
      slots_(entries_.size()) {
  // The block modes decode faster than their files are written: on threads they gain nothing, and their
  // buffers, handed from thread to thread, would be new memory far more often (on 103 MB of DLLs in
  // mode 3, 23,700 page faults and 0.58 s on two threads, 5,700 and 0.31 s on one).
  const auto slow = [](const ArchiveEntry* entry) {
    return entry && (KindOf(entry->mode) == DataKind::kLzma2 || IsRunMember(entry->mode));
  };
  if (threads < 2 || std::none_of(entries_.begin(), entries_.end(), slow)) return;
  threads_.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Serve(); });
}

DecodeAhead::~DecodeAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

uint64_t DecodeAhead::Weight(size_t i) const {
  return wanted_[i] && entries_[i] && entries_[i]->decodedSize > 0 ? static_cast<uint64_t>(entries_[i]->decodedSize)
                                                                   : 0;
}

bool DecodeAhead::DecodeStep(std::unique_lock<std::mutex>& lock, Job& job) {
  if (job.next == job.end) {
    if (next_ == entries_.size()) return false;
    // A run is one job: its entries decode only one after the other.
    job.next = next_;
    job.end = next_ + 1;
    job.run.reset();
    if (entries_[next_] && KindOf(entries_[next_]->mode) == DataKind::kRunStart) {
      while (job.end < entries_.size() && entries_[job.end] &&
             KindOf(entries_[job.end]->mode) == DataKind::kRunContinued)
        ++job.end;
      job.run = std::make_unique<EntryDecoding>(archive_);
    }
    next_ = job.end;
  }
  const size_t i = job.next++;
  // The first entry not yet decoded always goes, whatever is ahead: the caller waits for it or for one
  // after it, and a run's entries are taken up long before they are decoded. The caller's own decoding
  // never waits: it decodes only up to the entry it takes.
  if (!threads_.empty())
    changed_.wait(lock, [&] {
      return stopping_ || i == firstUndone_ || aheadBytes_ == 0 || aheadBytes_ + Weight(i) <= allowance_;
    });
  if (stopping_) return false;
  aheadBytes_ += Weight(i);
  // An entry that is not kept needs no buffer, and would drop the one it was given.
  EntryData spare = Weight(i) > 0 ? TakeSpare(Weight(i) + 1) : EntryData();
  lock.unlock();
  Slot slot;
  try {
    if (job.run && entries_[i]) {
      slot.data = job.run->Decode(*entries_[i], static_cast<int32_t>(i), wanted_[i], std::move(spare));
    } else if (wanted_[i] && entries_[i]) {
      slot.data = DecodeEntryData(*entries_[i], std::move(spare), &job.stages);
    }
  } catch (...) {
    slot.error = std::current_exception();
  }
  slot.done = true;
  lock.lock();
  slots_[i] = std::move(slot);
  while (firstUndone_ < slots_.size() && slots_[firstUndone_].done) ++firstUndone_;
  changed_.notify_all();
  return true;
}

EntryData DecodeAhead::TakeSpare(size_t bytes) {
  auto best = spares_.end();
  for (auto spare = spares_.begin(); spare != spares_.end(); ++spare)
    if (spare->capacity >= bytes && (best == spares_.end() || spare->capacity < best->capacity)) best = spare;
  if (best == spares_.end()) return {};
  EntryData taken = std::move(*best);
  spares_.erase(best);
  spareBytes_ -= taken.capacity;
  return taken;
}

void DecodeAhead::GiveBack(EntryData data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!data.buffer || spareBytes_ + data.capacity > allowance_) return;
  spareBytes_ += data.capacity;
  spares_.push_back(std::move(data));
}

void DecodeAhead::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  Job job;
  while (!stopping_ && DecodeStep(lock, job)) {
  }
}

EntryData DecodeAhead::Take(size_t i) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Without threads the caller's own thread decodes, job after job, up to the entry.
  while (threads_.empty() && !slots_[i].done && DecodeStep(lock, callersJob_)) {
  }
  changed_.wait(lock, [&] { return slots_[i].done; });
  Slot slot = std::move(slots_[i]);
  aheadBytes_ -= Weight(i);
  changed_.notify_all();
  lock.unlock();
  if (slot.error) std::rethrow_exception(slot.error);
  return std::move(slot.data);
}
