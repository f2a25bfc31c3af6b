// A run coded as it is read: the data of a product of any size, never all in memory. It is read a batch of
// segments at a time, one segment for each worker, after the reach before them; each segment's chunks are
// handed on in order. The reading of the next batch and the handing on of the last one go on beside the
// coding of this one, on a thread of their own, so that the disk and the workers are busy at once.
// Memory: two windows of the reach and a batch (the one coded, the one read), the workers' match finders'
// tables, and the chunks of two batches (the one coded, the one handed on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "encoder/lzma2_run_encoder.h"

class Workers;

namespace lzma_encoder {

// Called one at a time and in order, but not all on the caller's thread.
struct RunStreamCallbacks {
  // Fills `into` with the run's bytes from `offset` on; called in order, each byte once.
  std::function<void(uint64_t offset, std::span<uint8_t> into)> read;
  // Takes segment `index`'s chunks (the first preceded by no filter or dictionary byte, the last followed by
  // no end marker: the caller writes those), in order. It may change them, or take them by swapping.
  std::function<void(size_t index, std::vector<uint8_t>& chunks)> segment;
};

// Codes `size` bytes, as EncodeRunParts does with a part ending at each segment's end: the same chunks.
// Returns the dictionary byte the stream needs, known once all of it is coded. When a read throws, the
// segments coded before it are handed on, then the exception is rethrown; when handing on throws, nothing
// after it is.
uint8_t EncodeRunStream(uint64_t size, const RunSettings& settings, Workers& workers,
                        const RunStreamCallbacks& callbacks);

}  // namespace lzma_encoder
