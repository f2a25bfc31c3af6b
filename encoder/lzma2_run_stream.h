// A run coded as it is read: the data of a product of any size, never all in memory. It is read a batch of
// segments at a time, one segment for each worker, after the reach before them; each segment's chunks are
// handed on in order as soon as its batch is coded. Memory: the reach and a segment for each worker, their
// match finders' tables, and their chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "encoder/lzma2_run_encoder.h"

class Workers;

namespace lzma_encoder {

struct RunStreamCallbacks {
  // Fills `into` with the run's bytes from `offset` on; called in order, each byte once.
  std::function<void(uint64_t offset, std::span<uint8_t> into)> read;
  // Takes segment `index`'s chunks (the first preceded by no filter or dictionary byte, the last followed by
  // no end marker: the caller writes those), in order.
  std::function<void(size_t index, std::vector<uint8_t> chunks)> segment;
};

// Codes `size` bytes, as EncodeRunParts does with a part ending at each segment's end: the same chunks.
// Returns the dictionary byte the stream needs, known once all of it is coded.
uint8_t EncodeRunStream(uint64_t size, const RunSettings& settings, Workers& workers,
                        const RunStreamCallbacks& callbacks);

}  // namespace lzma_encoder
