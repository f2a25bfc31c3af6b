// The launcher's decoding path: the entry checkword, each block stage over a 1 MiB entry, and the walk
// that every ReadEntry call makes from the first entry.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "archive/block_decoder.h"
#include "archive/block_format.h"
#include "archive/payload_archive.h"
#include "archive/testing/archive_builder.h"

namespace {

using testing_archive::Bytes;

constexpr int32_t kEntryBytes = 1 << 20;

// Text-like bytes: a skewed distribution over 64 values, so the prefix code has something to gain.
Bytes TextLikeBytes(size_t count) {
  std::mt19937 random(1);
  std::geometric_distribution<int> skew(0.12);
  Bytes bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(' ' + skew(random) % 64);
  return bytes;
}

void Decode(benchmark::State& state, const Bytes& block, int32_t decodedSize) {
  std::vector<uint8_t> out(static_cast<size_t>(decodedSize));
  for (auto _ : state) {
    const int32_t written = DecodeBlock(block.data(), static_cast<int32_t>(block.size()), out.data(), decodedSize);
    if (written != decodedSize) state.SkipWithError("the block did not decode");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(decodedSize));
}

void BM_EntryCheckword(benchmark::State& state) {
  const Bytes bytes = TextLikeBytes(kEntryBytes);
  for (auto _ : state) benchmark::DoNotOptimize(EntryCheckword(24 + kEntryBytes, 3, 9, 30, bytes.data()));
  state.SetBytesProcessed(state.iterations() * kEntryBytes);
}
BENCHMARK(BM_EntryCheckword);

void BM_DecodePlainBlock(benchmark::State& state) {
  const Bytes data = TextLikeBytes(kEntryBytes);
  Decode(state, testing_archive::BlockBytes(0x00, {}, data), kEntryBytes);
}
BENCHMARK(BM_DecodePlainBlock);

void BM_DecodePrefixStage(benchmark::State& state) {
  const Bytes data = TextLikeBytes(kEntryBytes);
  Bytes table;
  for (int i = 0; i < 64; ++i) table.push_back(static_cast<uint8_t>(' ' + i));
  Decode(state, testing_archive::BlockBytes(CT_STAGE_PREFIX, {}, testing_archive::EncodePrefixStage(2, 3, 5, table, data)),
         kEntryBytes);
}
BENCHMARK(BM_DecodePrefixStage);

void BM_DecodeLzStage(benchmark::State& state) {
  // A literal, then copies of 255 bytes from 255 back, with the odd literal between them.
  Bytes lz;
  int32_t produced = 0;
  for (int i = 0; i < 255; ++i, ++produced) lz.push_back(static_cast<uint8_t>('a' + i % 26));
  while (produced + 256 <= kEntryBytes) {
    lz.insert(lz.end(), {0xFE, 255, 255, 'z'});
    produced += 256;
  }
  while (produced < kEntryBytes) {
    lz.push_back('q');
    ++produced;
  }
  Decode(state, testing_archive::BlockBytes(CT_STAGE_LZ, {0xFE}, lz), kEntryBytes);
}
BENCHMARK(BM_DecodeLzStage);

void BM_DecodeRunStage(benchmark::State& state) {
  Bytes runs;
  int32_t produced = 0;
  while (produced + 64 <= kEntryBytes) {
    runs.insert(runs.end(), {static_cast<uint8_t>('a' + produced % 7), 0x90, 63});
    produced += 64;
  }
  Decode(state, testing_archive::BlockBytes(CT_STAGE_RUNS, {0x90}, runs), produced);
}
BENCHMARK(BM_DecodeRunStage);

void BM_ReadEntryWalk(benchmark::State& state) {
  // The launcher asks for entry i by walking from entry 0: the cost of reaching the last of n entries.
  std::vector<testing_archive::TestEntry> entries;
  for (int64_t i = 0; i < state.range(0); ++i) entries.push_back(testing_archive::PlainEntry("file.bin", "x"));
  const Bytes archive = testing_archive::ArchiveBytes(entries);
  const PayloadArchive view{archive.data(), static_cast<int32_t>(archive.size())};
  const int32_t last = static_cast<int32_t>(state.range(0)) - 1;
  for (auto _ : state) {
    int32_t size = 0;
    benchmark::DoNotOptimize(view.ReadEntry(last, nullptr, 0, nullptr, 0, nullptr, &size));
  }
}
BENCHMARK(BM_ReadEntryWalk)->Arg(10)->Arg(1000);

void BM_EntryWalkAll(benchmark::State& state) {
  // extract, the launcher's count, plan and writing walk the archive once, keeping their place: the cost
  // per entry (items/s) stays the same from a thousand entries to a hundred thousand.
  std::vector<testing_archive::TestEntry> entries;
  for (int64_t i = 0; i < state.range(0); ++i) entries.push_back(testing_archive::PlainEntry("file.bin", "x"));
  const Bytes archive = testing_archive::ArchiveBytes(entries);
  const PayloadArchive view{archive.data(), static_cast<int32_t>(archive.size())};
  for (auto _ : state) {
    EntryWalk walk(view);
    ArchiveEntry entry;
    int64_t count = 0;
    while (walk.Next(&entry) == EntryState::kPresent) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EntryWalkAll)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
