#include "encoder/lzma2_run_encoder.h"

#include <algorithm>

#include "encoder/finder_tables_pool.h"
#include "encoder/lzma2_chunks.h"
#include "encoder/lzma2_segments.h"
#include "encoder/lzma_parser.h"
#include "encoder/workers.h"

namespace lzma_encoder {

// Measured on 111 of Wine's x64 DLLs (103 MB) on two threads, beside 7-Zip's `-mx5 -ms=on -mmt2` (14,271,973
// bytes, about 25 s that day): segments of 16 MiB, each after 16 MiB of reach, write 13,954,608 bytes in
// 34 s when the reach goes in with the segments' own search (16 nodes), half the time spent on it;
// 13,995,116 in 24 s with 2 nodes; 14,026,275 in 23 s with none (each position its hash's tree alone).
// A reach of 8 MiB with 2 nodes: 14,028,910 in 21 s; segments of 32 MiB after 8 MiB: 13,983,047 in 25 s,
// the two threads' shares unequal. A search of 12 nodes in the segments: 14,043,592 in 22 s.
// Later, side by side in one run: with 1 node of reach 14,001,468 bytes, 38.9 s of processor time against
// 40.7 s with 2; segments of 24 MiB with 1 node 13,987,436 in 37.6 s, but matches then reach 40 MiB back
// (a dictionary of 48 MiB, half as much again of the launcher's memory), and a reach of 8 MiB to keep them
// within 32 MiB gives 14,060,414.
const RunSettings kRunSettings{size_t{16} << 20, size_t{16} << 20, 1, {48, 16}, {3, 0, 0}};

RunSegment EncodeRunSegment(std::span<const uint8_t> run, size_t start, size_t end, std::span<const size_t> fileEnds,
                            const RunSettings& settings, FinderTablesPool& tables) {
  RunSegment segment;
  EncodeRunSegment(run, start, end, fileEnds, settings, tables, segment);
  // The writer made room for stored data to the segment's end, which LZMA chunks may have filled far less.
  if (segment.chunks.capacity() / 2 > segment.chunks.size()) segment.chunks.shrink_to_fit();
  return segment;
}

void EncodeRunSegment(std::span<const uint8_t> run, size_t start, size_t end, std::span<const size_t> fileEnds,
                      const RunSettings& settings, FinderTablesPool& tables, RunSegment& segment) {
  segment.chunks.clear();
  segment.fileEnds.clear();
  const size_t from = start - std::min(start, settings.reach);
  const std::span<const uint8_t> data = run.subspan(from, end - from);
  Parser parser(data, settings.search, start - from, tables.Take(), settings.reachDepth);
  ChunkWriter writer(data, settings.properties, segment.chunks, start - from, start > 0);
  auto file = std::upper_bound(fileEnds.begin(), fileEnds.end(), start);
  for (size_t piece = start; piece < end;) {
    const size_t limit = file != fileEnds.end() && *file < end ? *file : end;
    parser.SetLimit(limit - from);
    while (!parser.Done()) {
      if (const size_t stored = parser.TakeStored(writer.Coder()); stored > 0) {
        writer.AddStored(stored);
        continue;
      }
      for (const Packet& packet : parser.Next(writer.Coder())) writer.Add(packet);
    }
    writer.Finish();
    // Files that end here: an empty one ends where the file before it does.
    for (; file != fileEnds.end() && *file == limit; ++file) segment.fileEnds.push_back(segment.chunks.size());
    piece = limit;
  }
  segment.longestDistance = writer.LongestDistance();
  tables.GiveBack(parser.ReleaseTables());
}

std::vector<std::vector<uint8_t>> EncodeRunParts(std::span<const uint8_t> run, std::span<const size_t> partEnds,
                                                 const RunSettings& settings, Workers& workers,
                                                 const std::function<void(size_t part)>& partDone) {
  const size_t size = settings.segmentSize;
  std::vector<RunSegment> segments((run.size() + size - 1) / size);
  FinderTablesPool tables;
  workers.ForEach(segments.size(), [&](size_t i) {
    const size_t start = i * size, end = std::min(run.size(), (i + 1) * size);
    segments[i] = EncodeRunSegment(run, start, end, partEnds, settings, tables);
    if (!partDone) return;
    // The parts that end in the segment; the first segment also has those that end before any data.
    const auto first = i == 0 ? partEnds.begin() : std::upper_bound(partEnds.begin(), partEnds.end(), start);
    const auto last = std::upper_bound(partEnds.begin(), partEnds.end(), end);
    for (auto part = first; part != last; ++part) partDone(static_cast<size_t>(part - partEnds.begin()));
  });
  if (partDone && segments.empty())
    for (size_t part = 0; part < partEnds.size(); ++part) partDone(part);

  std::vector<std::vector<uint8_t>> parts(partEnds.size());
  uint32_t longestDistance = 0;
  // Empty parts before any data have no chunks, and no segment counts them.
  size_t part = static_cast<size_t>(std::count(partEnds.begin(), partEnds.end(), size_t{0}));
  for (RunSegment& segment : segments) {
    size_t taken = 0;
    for (const size_t partEnd : segment.fileEnds) {
      parts[part].insert(parts[part].end(), segment.chunks.begin() + static_cast<ptrdiff_t>(taken),
                         segment.chunks.begin() + static_cast<ptrdiff_t>(partEnd));
      taken = partEnd;
      ++part;
    }
    // The rest belongs to a part that goes on into the next segment.
    if (taken < segment.chunks.size())
      parts[part].insert(parts[part].end(), segment.chunks.begin() + static_cast<ptrdiff_t>(taken), segment.chunks.end());
    longestDistance = std::max(longestDistance, segment.longestDistance);
    segment = {};
  }
  if (parts.empty()) return parts;
  parts.front().insert(parts.front().begin(), {0, Lzma2DictionaryByteFor(longestDistance)});
  parts.back().push_back(kEndOfStream);
  return parts;
}

std::vector<std::vector<uint8_t>> EncodeRun(std::span<const std::span<const uint8_t>> files,
                                            const RunSettings& settings, Workers& workers,
                                            const std::function<void(size_t file)>& fileDone) {
  std::vector<uint8_t> run;
  std::vector<size_t> fileEnds;
  size_t total = 0;
  for (const std::span<const uint8_t> file : files) total += file.size();
  run.reserve(total);
  for (const std::span<const uint8_t> file : files) {
    run.insert(run.end(), file.begin(), file.end());
    fileEnds.push_back(run.size());
  }
  return EncodeRunParts(run, fileEnds, settings, workers, fileDone);
}

}  // namespace lzma_encoder
