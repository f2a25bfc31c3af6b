#include "encoder/lzma2_run_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <future>

#include "encoder/finder_tables_pool.h"
#include "encoder/lzma2_segments.h"
#include "encoder/workers.h"

namespace lzma_encoder {

namespace {

// The stream's bytes from `start` on: the reach before a batch, then the batch.
struct Window {
  std::vector<uint8_t> bytes;  // made once, to the largest window; `size` of them hold the stream
  uint64_t start = 0;
  size_t size = 0;
};

struct Batch {
  uint64_t first;  // its first segment
  size_t count;
  uint64_t start, end;  // the stream's bytes it holds
};

class StreamCoder {
 public:
  StreamCoder(uint64_t size, const RunSettings& settings, Workers& workers, const RunStreamCallbacks& callbacks)
      : size_(size),
        settings_(settings),
        workers_(workers),
        callbacks_(callbacks),
        perBatch_(std::max<size_t>(1, workers.Count())),
        segments_((size + settings.segmentSize - 1) / settings.segmentSize),
        windowSize_(static_cast<size_t>(std::min<uint64_t>(size, settings.reach + perBatch_ * settings.segmentSize))) {
    for (std::vector<RunSegment>& coded : coded_) coded.resize(perBatch_);
  }

  uint8_t Run() {
    const uint64_t batches = (segments_ + perBatch_ - 1) / perBatch_;
    if (batches > 0) Fill(windows_[0], nullptr, BatchAt(0));
    // Batch b is coded in windows_[b % 2] into coded_[b % 2], while the other pair hands on batch b - 1 and
    // then takes in batch b + 1.
    for (uint64_t b = 0; b < batches; ++b) {
      Window& window = windows_[b % 2];
      std::vector<RunSegment>& coded = coded_[b % 2];
      std::exception_ptr readFailure;
      {
        // The future waits for the thread however this block is left: the thread uses what it refers to.
        std::future<void> beside = std::async(std::launch::async, [&] {
          if (b > 0) HandOn(BatchAt(b - 1), coded_[(b + 1) % 2]);
          if (b + 1 == batches) return;
          try {
            Fill(windows_[(b + 1) % 2], &window, BatchAt(b + 1));
          } catch (...) {
            readFailure = std::current_exception();
          }
        });
        Code(window, BatchAt(b), coded);
        beside.get();
      }
      if (readFailure) {
        HandOn(BatchAt(b), coded);
        std::rethrow_exception(readFailure);
      }
    }
    if (batches > 0) HandOn(BatchAt(batches - 1), coded_[(batches - 1) % 2]);
    return Lzma2DictionaryByteFor(longestDistance_);
  }

 private:
  Batch BatchAt(uint64_t index) const {
    const uint64_t first = index * perBatch_;
    const uint64_t start = first * settings_.segmentSize;
    return {first, static_cast<size_t>(std::min<uint64_t>(perBatch_, segments_ - first)), start,
            std::min(size_, start + perBatch_ * settings_.segmentSize)};
  }

  // Takes the reach before the batch from the window before (the whole stream up to the batch, when that is
  // shorter), then reads the batch after it.
  void Fill(Window& into, const Window* before, const Batch& batch) {
    if (into.bytes.empty()) into.bytes.resize(windowSize_);
    const uint64_t keepFrom = batch.start - std::min<uint64_t>(batch.start, settings_.reach);
    const size_t kept = static_cast<size_t>(batch.start - keepFrom);
    if (kept > 0) std::memcpy(into.bytes.data(), before->bytes.data() + (keepFrom - before->start), kept);
    into.start = keepFrom;
    into.size = kept + static_cast<size_t>(batch.end - batch.start);
    callbacks_.read(batch.start, std::span<uint8_t>(into.bytes).subspan(kept, into.size - kept));
  }

  void Code(const Window& window, const Batch& batch, std::vector<RunSegment>& coded) {
    const std::span<const uint8_t> bytes = std::span<const uint8_t>(window.bytes).first(window.size);
    workers_.ForEach(batch.count, [&](size_t i) {
      const uint64_t from = batch.start + i * settings_.segmentSize;
      const uint64_t to = std::min(size_, from + settings_.segmentSize);
      // The window starts `reach` before the batch's first segment: a later segment's reach is in it too.
      EncodeRunSegment(bytes, static_cast<size_t>(from - window.start), static_cast<size_t>(to - window.start), {},
                       settings_, tables_, coded[i]);
    });
  }

  void HandOn(const Batch& batch, std::vector<RunSegment>& coded) {
    for (size_t i = 0; i < batch.count; ++i) {
      longestDistance_ = std::max(longestDistance_, coded[i].longestDistance);
      callbacks_.segment(static_cast<size_t>(batch.first + i), coded[i].chunks);
    }
  }

  const uint64_t size_;
  const RunSettings& settings_;
  Workers& workers_;
  const RunStreamCallbacks& callbacks_;
  const size_t perBatch_;
  const uint64_t segments_;
  const size_t windowSize_;
  Window windows_[2];
  // Their chunks' buffers are made for the first two batches and kept for the others.
  std::vector<RunSegment> coded_[2];
  FinderTablesPool tables_;
  uint32_t longestDistance_ = 0;
};

}  // namespace

uint8_t EncodeRunStream(uint64_t size, const RunSettings& settings, Workers& workers,
                        const RunStreamCallbacks& callbacks) {
  return StreamCoder(size, settings, workers, callbacks).Run();
}

}  // namespace lzma_encoder
