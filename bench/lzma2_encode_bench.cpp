// EncodeLzma2Data beside liblzma's raw LZMA2 encoder at preset 6 (with the x86 filter for the 32-bit
// program, as EncodeLzma2Data chooses it), on 1 MiB of each kind of data and a small 32-bit DLL;
// throughput counts the bytes of the data itself, and both sizes are shown (`kel_bytes`,
// `liblzma_bytes`, the filter and dictionary bytes included in both). Then the run encoder on one
// thread over data that does not shrink (BM_EncodeRunSegment).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/testing/liblzma_oracle.h"
#include "encoder/finder_tables_pool.h"
#include "encoder/lzma2_encoder.h"
#include "encoder/lzma2_filter_choice.h"
#include "encoder/lzma2_run_encoder.h"
#include "encoder/testing/sample_data.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kSampleSize = 1 << 20;

// Real code from Wine's DLLs (package libwine), else this very program: the second MiB of the x64
// kernelbase.dll, or the whole 32-bit zlib1.dll (140 KB).
Bytes RealCode(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::ifstream& in = file ? file : self;
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() >= 2 * kSampleSize) bytes.erase(bytes.begin(), bytes.begin() + kSampleSize);
  if (bytes.size() > kSampleSize) bytes.resize(kSampleSize);
  return bytes;
}

const Bytes& Sample(const std::string& kind) {
  static std::map<std::string, Bytes> samples;
  auto found = samples.find(kind);
  if (found != samples.end()) return found->second;
  Bytes input = kind == "text"     ? sample_data::EnglishLikeText(kSampleSize)
                : kind == "x64"    ? RealCode("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernelbase.dll")
                : kind == "x86"    ? RealCode("/usr/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll")
                : kind == "zeros"  ? sample_data::Zeros(kSampleSize)
                : kind == "random" ? sample_data::RandomBytes(kSampleSize)
                                   : sample_data::Mixed(kSampleSize);
  return samples.emplace(kind, std::move(input)).first->second;
}

liblzma_oracle::Options LiblzmaOptions(const Bytes& input) {
  liblzma_oracle::Options options;
  options.x86 = Lzma2FilterFor(input) == kLzma2FilterX86;
  return options;
}

void BM_EncodeLzma2Data(benchmark::State& state, const std::string& kind) {
  const Bytes& input = Sample(kind);
  size_t size = 0;
  for (auto _ : state) size = EncodeLzma2Data(input).size();
  state.counters["kel_bytes"] = static_cast<double>(size);
  state.counters["liblzma_bytes"] = static_cast<double>(liblzma_oracle::StoredData(input, LiblzmaOptions(input)).size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

void BM_LiblzmaRawEncode(benchmark::State& state, const std::string& kind) {
  const Bytes& input = Sample(kind);
  const liblzma_oracle::Options options = LiblzmaOptions(input);
  size_t size = 0;
  for (auto _ : state) size = liblzma_oracle::StoredData(input, options).size();
  state.counters["liblzma_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

// 32 MiB: the reach and a segment of a run (kRunSettings), as kelpack codes every segment of a large
// product but the first. `random`: random bytes; `random_copies`: random pieces of 300,000 bytes, every
// third a copy of the one two before it, in the segment or in its reach, which the encoder must find
// (kel_bytes about two thirds of the segment's size).
Bytes RunSample(const std::string& kind) {
  const size_t size = lzma_encoder::kRunSettings.reach + lzma_encoder::kRunSettings.segmentSize;
  if (kind == "random") return sample_data::RandomBytes(size);
  constexpr size_t kPiece = 300000;
  Bytes run;
  for (uint32_t piece = 0; run.size() < size; ++piece) {
    const Bytes bytes = piece % 3 == 2 ? Bytes(run.end() - 2 * kPiece, run.end() - kPiece)
                                       : sample_data::RandomBytes(kPiece, piece);
    run.insert(run.end(), bytes.begin(), bytes.end());
  }
  run.resize(size);
  return run;
}

// The segment after the reach, on one thread, the match finder's tables going from one segment to the
// next as on a worker; throughput counts the segment's bytes.
void BM_EncodeRunSegment(benchmark::State& state, const std::string& kind) {
  const Bytes run = RunSample(kind);
  const lzma_encoder::RunSettings& settings = lzma_encoder::kRunSettings;
  lzma_encoder::FinderTablesPool tables;
  size_t size = 0;
  for (auto _ : state)
    size = lzma_encoder::EncodeRunSegment(run, settings.reach, run.size(), {}, settings, tables).chunks.size();
  state.counters["kel_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(settings.segmentSize));
}

}  // namespace

#define KEL_KINDS(BM)                                                                      \
  BENCHMARK_CAPTURE(BM, text, std::string("text"))->Unit(benchmark::kMillisecond);         \
  BENCHMARK_CAPTURE(BM, x64_code, std::string("x64"))->Unit(benchmark::kMillisecond);      \
  BENCHMARK_CAPTURE(BM, x86_code, std::string("x86"))->Unit(benchmark::kMillisecond);      \
  BENCHMARK_CAPTURE(BM, zeros, std::string("zeros"))->Unit(benchmark::kMillisecond);       \
  BENCHMARK_CAPTURE(BM, random, std::string("random"))->Unit(benchmark::kMillisecond);     \
  BENCHMARK_CAPTURE(BM, mixed, std::string("mixed"))->Unit(benchmark::kMillisecond)

KEL_KINDS(BM_EncodeLzma2Data);
KEL_KINDS(BM_LiblzmaRawEncode);

BENCHMARK_CAPTURE(BM_EncodeRunSegment, random, std::string("random"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeRunSegment, random_copies, std::string("random_copies"))->Unit(benchmark::kMillisecond);
