/*
 * Splits the input into segments of settings.segmentSize bytes and encodes each one on a worker,
 * with its own parser and chunk writer. It then joins their chunks in segment order and adds the
 * end marker. Each segment borrows finder tables from a shared pool and gives them back when done,
 * so workers reuse them. The returned dictionary byte covers the longest distance used by any
 * segment.
 */
#include "encoder/lzma2_segments.h"

#include <algorithm>

#include "archive/lzma2_stream.h"
#include "encoder/finder_tables_pool.h"
#include "encoder/lzma2_chunks.h"
#include "encoder/lzma_parser.h"
#include "encoder/workers.h"

namespace lzma_encoder {

namespace {

struct Segment {
  std::vector<uint8_t> chunks;
  uint32_t longestDistance = 0;
};

Segment EncodeSegment(std::span<const uint8_t> data, const StreamSettings& settings, FinderTablesPool& tables) {
  Segment segment;
  Parser parser(data, settings.search, 0, tables.Take());
  ChunkWriter writer(data, settings.properties, segment.chunks);
  while (!parser.Done())
    for (const Packet& packet : parser.Next(writer.Coder())) writer.Add(packet);
  writer.Finish();
  segment.longestDistance = writer.LongestDistance();
  tables.GiveBack(parser.ReleaseTables());
  return segment;
}

}  // namespace

uint8_t AppendLzma2Stream(std::span<const uint8_t> data, const StreamSettings& settings, Workers& workers,
                          std::vector<uint8_t>& out) {
  const size_t size = settings.segmentSize;
  // Rounds up: 20 MiB in 8 MiB segments gives 3, the last of 4 MiB; empty data gives none, and
  // then only the end marker is written.
  std::vector<Segment> segments((data.size() + size - 1) / size);
  FinderTablesPool tables;
  workers.ForEach(segments.size(), [&](size_t i) {
    const size_t start = i * size;
    segments[i] = EncodeSegment(data.subspan(start, std::min(size, data.size() - start)), settings, tables);
  });
  // The extra byte is room for the end marker.
  size_t total = out.size() + 1;
  for (const Segment& segment : segments) total += segment.chunks.size();
  out.reserve(total);
  uint32_t longestDistance = 0;
  for (Segment& segment : segments) {
    out.insert(out.end(), segment.chunks.begin(), segment.chunks.end());
    // Each segment's buffer is freed as soon as it is copied, rather than all of them at the end.
    segment.chunks = {};
    longestDistance = std::max(longestDistance, segment.longestDistance);
  }
  out.push_back(kEndOfStream);
  return Lzma2DictionaryByteFor(longestDistance);
}

uint8_t Lzma2DictionaryByteFor(uint32_t distance) {
  uint8_t byte = 0;
  while (Lzma2DictionarySize(byte) < distance) ++byte;
  return byte;
}

}  // namespace lzma_encoder
