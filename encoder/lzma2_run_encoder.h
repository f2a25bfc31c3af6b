// A run, writer's side: files in order as one LZMA2 stream, each file's chunks ending where it ends, so
// that each entry of the run holds exactly its own file's chunks. The stream is cut at fixed points into
// segments coded side by side: each starts with a chunk that resets only the LZMA state, its match finder
// first filled with the dictionary's worth of data before it, so nothing of the dictionary is lost and
// the bytes are the same whatever the number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "encoder/lzma_coder.h"
#include "encoder/lzma_match_finder.h"

class Workers;

namespace lzma_encoder {

class FinderTablesPool;

struct RunSettings {
  size_t segmentSize;     // a multiple of 16, so that the positions' low bits are the stream's
  size_t reach;           // how far back the data before a segment fills its match finder; a multiple of 16
  uint32_t reachDepth;    // the search depth with which the reach goes in (at least 1)
  MatchFinderSettings search;
  Properties properties;
};

// A segment's chunks, and where in them the chunks of each file that ends in the segment end.
struct RunSegment {
  std::vector<uint8_t> chunks;
  std::vector<size_t> fileEnds;
  uint32_t longestDistance = 0;
};

// The run's bytes from start to end, coded after the `reach` bytes before start (or all there are) have
// gone into the match finder; `run` need hold no more than those and the segment, and start is 0 only
// where the stream starts. fileEnds: where the files end in `run`, in order.
RunSegment EncodeRunSegment(std::span<const uint8_t> run, size_t start, size_t end, std::span<const size_t> fileEnds,
                            const RunSettings& settings, FinderTablesPool& tables);
// The same into `segment`, whose buffers are kept: a stream that codes batch after batch makes them once,
// instead of faulting in new memory for every segment.
void EncodeRunSegment(std::span<const uint8_t> run, size_t start, size_t end, std::span<const size_t> fileEnds,
                      const RunSettings& settings, FinderTablesPool& tables, RunSegment& segment);

// What EncodeRun writes with: see the measurements in lzma2_run_encoder.cpp.
extern const RunSettings kRunSettings;

// The stored data of each entry of the run, one per file: the first starts with the filter byte (0) and
// the dictionary byte, the smallest whose size reaches the farthest distance of the stream; the last ends
// with the end marker. An empty file's part holds no chunk.
// fileDone (optional) hears of each file once its last segment is coded, on the worker's thread.
std::vector<std::vector<uint8_t>> EncodeRun(std::span<const std::span<const uint8_t>> files,
                                            const RunSettings& settings, Workers& workers,
                                            const std::function<void(size_t file)>& fileDone = {});

// The same for a stream whose parts end at partEnds (ascending, the last at run.size()), wherever they
// end: a part's chunks end at its end, which need not be a segment's.
std::vector<std::vector<uint8_t>> EncodeRunParts(std::span<const uint8_t> run, std::span<const size_t> partEnds,
                                                 const RunSettings& settings, Workers& workers,
                                                 const std::function<void(size_t part)>& partDone = {});

}  // namespace lzma_encoder
