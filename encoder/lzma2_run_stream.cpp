#include "encoder/lzma2_run_stream.h"

#include <algorithm>
#include <cstring>

#include "encoder/finder_tables_pool.h"
#include "encoder/lzma2_segments.h"
#include "encoder/workers.h"

namespace lzma_encoder {

uint8_t EncodeRunStream(uint64_t size, const RunSettings& settings, Workers& workers,
                        const RunStreamCallbacks& callbacks) {
  const uint64_t segmentSize = settings.segmentSize;
  const uint64_t segments = (size + segmentSize - 1) / segmentSize;
  const size_t batch = std::max<size_t>(1, workers.Count());
  // The window holds the stream from windowStart on: the reach before the batch, then the batch.
  std::vector<uint8_t> window;
  window.reserve(static_cast<size_t>(std::min<uint64_t>(size, settings.reach + batch * segmentSize)));
  uint64_t windowStart = 0;
  FinderTablesPool tables;
  std::vector<RunSegment> coded(batch);
  uint32_t longestDistance = 0;
  for (uint64_t first = 0; first < segments; first += batch) {
    const uint64_t start = first * segmentSize;
    const uint64_t end = std::min(size, start + batch * segmentSize);
    // Keep the reach before the batch, read the batch after it.
    const uint64_t keepFrom = start - std::min<uint64_t>(start, settings.reach);
    const size_t kept = static_cast<size_t>(windowStart + window.size() - keepFrom);
    std::memmove(window.data(), window.data() + (window.size() - kept), kept);
    window.resize(kept + static_cast<size_t>(end - start));
    windowStart = keepFrom;
    callbacks.read(start, std::span<uint8_t>(window).subspan(kept));

    const size_t count = static_cast<size_t>(std::min<uint64_t>(batch, segments - first));
    workers.ForEach(count, [&](size_t i) {
      const uint64_t from = start + i * segmentSize, to = std::min(size, from + segmentSize);
      // The window starts `reach` before the batch's first segment: a later segment's reach is in it too.
      coded[i] = EncodeRunSegment(window, static_cast<size_t>(from - windowStart), static_cast<size_t>(to - windowStart),
                                  {}, settings, tables);
    });
    for (size_t i = 0; i < count; ++i) {
      longestDistance = std::max(longestDistance, coded[i].longestDistance);
      callbacks.segment(static_cast<size_t>(first + i), std::move(coded[i].chunks));
      coded[i] = {};
    }
  }
  return Lzma2DictionaryByteFor(longestDistance);
}

}  // namespace lzma_encoder
