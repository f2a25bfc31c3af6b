#include "encoder/workers.h"

#include <algorithm>
#include <cstdint>

namespace {

// How deeply nested the loop is whose piece this thread runs: 0 outside any.
thread_local int t_depth = 0;

class DepthScope {
 public:
  explicit DepthScope(int depth) : outer_(t_depth) { t_depth = depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
  ~DepthScope() { t_depth = outer_; }

 private:
  int outer_;
};

}  // namespace

struct Workers::Loop {
  Loop(const std::function<void(size_t)>& piece, size_t count, int depth) : piece(piece), count(count), depth(depth) {}

  const std::function<void(size_t)>& piece;
  size_t count;
  int depth;
  size_t next = 0;  // the first piece not yet started
  size_t ended = 0;
  size_t failed = SIZE_MAX;  // the lowest index that threw
  std::exception_ptr error;
};

Workers::Workers(unsigned threads) {
  try {
    for (unsigned t = 1; t < threads; ++t) threads_.emplace_back([this] { Serve(); });
  } catch (...) {
    // The threads already started must end before the object disappears.
    Stop();
    throw;
  }
}

Workers::~Workers() { Stop(); }

void Workers::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void Workers::ForEach(size_t count, const std::function<void(size_t)>& piece) {
  Loop loop(piece, count, t_depth + 1);
  if (threads_.empty() || count <= 1) {
    const DepthScope scope(loop.depth);
    for (size_t i = 0; i < count; ++i) piece(i);
    return;
  }
  std::unique_lock lock(mutex_);
  open_.push_back(&loop);
  changed_.notify_all();
  // While others finish this loop's last pieces, this thread helps with loops as deep or deeper: those
  // end sooner than the outer ones, which could hold it far longer than its own loop needs.
  while (loop.ended < loop.count) {
    if (Loop* other = loop.next < loop.count ? &loop : LoopToHelp(loop.depth)) {
      RunPiece(lock, *other);
    } else {
      changed_.wait(lock);
    }
  }
  lock.unlock();
  if (loop.error) std::rethrow_exception(loop.error);
}

// The latest open loop at least `depth` deep: the latest are the innermost, whose owners wait for them.
Workers::Loop* Workers::LoopToHelp(int depth) const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it)
    if ((*it)->depth >= depth) return *it;
  return nullptr;
}

void Workers::RunPiece(std::unique_lock<std::mutex>& lock, Loop& loop) {
  const size_t index = loop.next++;
  if (loop.next == loop.count) open_.erase(std::find(open_.begin(), open_.end(), &loop));
  lock.unlock();
  std::exception_ptr error;
  try {
    const DepthScope scope(loop.depth);
    loop.piece(index);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (error && index < loop.failed) {
    loop.failed = index;
    loop.error = error;
  }
  // The owner may return as soon as it sees the last piece end, the loop with it.
  if (++loop.ended == loop.count) changed_.notify_all();
}

void Workers::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (Loop* loop = LoopToHelp(0)) {
      RunPiece(lock, *loop);
    } else if (stopping_) {
      return;
    } else {
      changed_.wait(lock);
    }
  }
}
