#include "kelpack/decode_ahead.h"

#include <utility>

DecodeAhead::DecodeAhead(std::vector<const ArchiveEntry*> entries, unsigned threads, uint64_t aheadBytes)
    : entries_(std::move(entries)), allowance_(aheadBytes), slots_(entries_.size()) {
  if (threads < 2) return;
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
  return entries_[i] && entries_[i]->decodedSize > 0 ? static_cast<uint64_t>(entries_[i]->decodedSize) : 0;
}

void DecodeAhead::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Entries are taken up in order, so the one the caller waits for is always taken up first, and an
    // entry larger than the allowance still goes when nothing else is ahead.
    changed_.wait(lock, [this] {
      return stopping_ || next_ == entries_.size() || aheadBytes_ == 0 || aheadBytes_ + Weight(next_) <= allowance_;
    });
    if (stopping_ || next_ == entries_.size()) return;
    const size_t i = next_++;
    aheadBytes_ += Weight(i);
    lock.unlock();
    Slot slot;
    try {
      if (entries_[i]) slot.data = DecodeEntryData(*entries_[i]);
    } catch (...) {
      slot.error = std::current_exception();
    }
    slot.done = true;
    lock.lock();
    slots_[i] = std::move(slot);
    changed_.notify_all();
  }
}

EntryData DecodeAhead::Take(size_t i) {
  if (threads_.empty()) return entries_[i] ? DecodeEntryData(*entries_[i]) : EntryData{};
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return slots_[i].done; });
  Slot slot = std::move(slots_[i]);
  aheadBytes_ -= Weight(i);
  changed_.notify_all();
  lock.unlock();
  if (slot.error) std::rethrow_exception(slot.error);
  return std::move(slot.data);
}
