#include "kelpack/tree_relay.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/compress_error.h"

namespace {

// 1 MiB a batch, four waiting: enough that neither thread waits for the other's every piece, with some
// 6 MiB in all beside the run's window.
constexpr size_t kBatchBytes = size_t{1} << 20;
constexpr size_t kBatchEvents = 4096;
constexpr size_t kBatchesWaiting = 4;

struct Event {
  enum Kind : uint8_t { kBegin, kTake, kEnd } kind;
  TreeFile file;    // of kBegin and kEnd
  size_t at, size;  // of kTake: its bytes in the batch
};

struct Batch {
  std::vector<uint8_t> bytes;
  std::vector<Event> events;
};

// The reading thread's visitor, and the queue between the two threads. Nothing may be thrown through the
// reading, which is built without exceptions on Windows: what is thrown is kept, and stops it.
class Relay : public TreeFileVisitor {
 public:
  bool Begin(const TreeFile& file) override { return Note({Event::kBegin, file, 0, 0}); }

  bool Take(const uint8_t* bytes, size_t size) override {
    try {
      while (size > 0) {
        if ((filling_.bytes.size() == kBatchBytes || filling_.events.size() == kBatchEvents) && !Send()) return false;
        const size_t at = filling_.bytes.size();
        const size_t piece = std::min(size, kBatchBytes - at);
        filling_.bytes.insert(filling_.bytes.end(), bytes, bytes + piece);
        // Only a Take adds bytes: one right after another goes on from it.
        if (!filling_.events.empty() && filling_.events.back().kind == Event::kTake)
          filling_.events.back().size += piece;
        else
          filling_.events.push_back({Event::kTake, {}, at, piece});
        bytes += piece;
        size -= piece;
      }
      return true;
    } catch (...) {
      return Keep(std::current_exception());
    }
  }

  bool End(const TreeFile& file, const uint8_t*) override { return Note({Event::kEnd, file, 0, 0}); }

  // What is left after the reading goes.
  void Flush() {
    if (!filling_.events.empty()) Send();
  }

  // The reading thread's last call: the caller learns that nothing follows.
  void Finish(std::exception_ptr thrown) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thrown && !thrown_) thrown_ = thrown;
    finished_ = true;
    changed_.notify_all();
  }

  // The caller's side: the next batch, waiting for it; false once the reading has finished and every
  // batch has been taken.
  bool Receive(Batch* batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !waiting_.empty() || finished_; });
    if (waiting_.empty()) return false;
    *batch = std::move(waiting_.front());
    waiting_.pop_front();
    changed_.notify_all();
    return true;
  }

  // A batch the caller is done with, its memory kept for the next.
  void GiveBack(Batch batch) {
    batch.bytes.clear();
    batch.events.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (spares_.size() < 2) spares_.push_back(std::move(batch));
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  std::exception_ptr thrown() const { return thrown_; }

 private:
  bool Note(const Event& event) {
    try {
      if (filling_.events.size() == kBatchEvents && !Send()) return false;
      filling_.events.push_back(event);
      return true;
    } catch (...) {
      return Keep(std::current_exception());
    }
  }

  bool Keep(std::exception_ptr thrown) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thrown_) thrown_ = thrown;
    return false;
  }

  bool Send() {
    Batch next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopped_ || waiting_.size() < kBatchesWaiting; });
      if (stopped_) return false;
      waiting_.push_back(std::move(filling_));
      if (!spares_.empty()) {
        next = std::move(spares_.back());
        spares_.pop_back();
      }
      changed_.notify_all();
    }
    filling_ = std::move(next);
    filling_.bytes.reserve(kBatchBytes);
    return true;
  }

  Batch filling_;  // the reading thread's own
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> waiting_;
  std::vector<Batch> spares_;
  bool finished_ = false;
  bool stopped_ = false;
  std::exception_ptr thrown_;
};

}  // namespace

int32_t ReadFilesBeside(const TreePayload& tree, TreeFileVisitor& visitor) {
  Relay relay;
  int32_t read = CT_OK;
  std::thread reading([&] {
    std::exception_ptr thrown;
    try {
      read = tree.ReadFiles(relay);
      relay.Flush();
    } catch (...) {
      thrown = std::current_exception();
    }
    relay.Finish(thrown);
  });
  bool stopped = false;
  std::exception_ptr thrown;
  try {
    Batch batch;
    while (!stopped && relay.Receive(&batch)) {
      for (const Event& event : batch.events) {
        stopped = !(event.kind == Event::kBegin  ? visitor.Begin(event.file)
                    : event.kind == Event::kTake ? visitor.Take(batch.bytes.data() + event.at, event.size)
                                                 : visitor.End(event.file, nullptr));
        if (stopped) break;
      }
      relay.GiveBack(std::move(batch));
      batch = {};
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  if (stopped || thrown) relay.Stop();
  reading.join();
  if (thrown) std::rethrow_exception(thrown);
  if (relay.thrown()) std::rethrow_exception(relay.thrown());
  return stopped ? CT_STOPPED : read;
}
