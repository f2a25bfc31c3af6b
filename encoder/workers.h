// Threads shared by nested loops of independent pieces of work: the files of an archive, the stages of a
// block, the slices of a stage.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Workers {
 public:
  // `threads` in all, the caller's own included: threads - 1 are started (none for 0 or 1).
  explicit Workers(unsigned threads);
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers();

  // How many pieces run at once: the threads, the caller's own included.
  size_t Count() const { return threads_.size() + 1; }

  // Calls piece(0) to piece(count - 1), each once, on this thread and on any idle one, and returns when all
  // have returned. A piece may call ForEach again. When pieces throw, the exception of the lowest index is
  // rethrown once every piece that started has ended; pieces after it may or may not have run.
  void ForEach(size_t count, const std::function<void(size_t)>& piece);

 private:
  struct Loop;

  Loop* LoopToHelp(int depth) const;
  void RunPiece(std::unique_lock<std::mutex>& lock, Loop& loop);
  void Serve();
  void Stop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Loop*> open_;  // loops with pieces not yet started, the latest last
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
