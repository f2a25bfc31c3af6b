// DecodeBlock beside zlib's inflate and libdeflate's decompressor on the same gzip -9 bytes (zlib's
// deflate at level 9 with the gzip wrapper), DecodeLzma2Data beside liblzma's raw decoder on the same
// LZMA2 stream (liblzma's preset 6, with the x86 filter for the machine code), EncodeBlock (on 1 and 2
// threads) beside zlib's deflate at level 9, and the packed sizes beside each other. Each kind of data is
// 1 MiB; throughput counts the bytes of the data itself.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "archive/block_decoder.h"
#include "archive/lzma2_decoder.h"
#include "archive/testing/liblzma_oracle.h"
#include "encoder/block_encoder.h"
#include "encoder/byte_stats.h"
#include "encoder/lz_encoder.h"
#include "encoder/testing/sample_data.h"
#include "encoder/workers.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kSampleSize = 1 << 20;

// Real machine code, the kind of file setups are made of: the start of Wine's x64 kernelbase.dll (from
// the package libwine, which the Windows tests install), else this very program.
Bytes RealBinary() {
  std::ifstream dll("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernelbase.dll", std::ios::binary);
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::ifstream& in = dll ? dll : self;
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!bytes.empty() && bytes.size() < kSampleSize) bytes.insert(bytes.end(), bytes.begin(), bytes.end());
  bytes.resize(kSampleSize);
  return bytes;
}

struct Corpus {
  Bytes input;
  Bytes block;    // EncodeBlock
  Bytes gzipped;  // deflate level 9, gzip wrapper
  Bytes lzma2;    // an entry's stored data: filter byte, dictionary byte, liblzma's raw stream
};

Bytes Gzip(const Bytes& input) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&stream, input.size()));
  stream.next_in = const_cast<Bytes::value_type*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

const Corpus& CorpusOf(const std::string& kind) {
  static std::map<std::string, Corpus> corpora;
  auto found = corpora.find(kind);
  if (found != corpora.end()) return found->second;
  Bytes input = kind == "text"     ? sample_data::EnglishLikeText(kSampleSize)
                : kind == "binary" ? RealBinary()
                : kind == "zeros"  ? sample_data::Zeros(kSampleSize)
                : kind == "random" ? sample_data::RandomBytes(kSampleSize)
                                   : sample_data::Mixed(kSampleSize);
  liblzma_oracle::Options lzma2;
  lzma2.x86 = kind == "binary";
  Corpus corpus{input, EncodeBlock(input), Gzip(input), liblzma_oracle::StoredData(input, lzma2)};
  return corpora.emplace(kind, std::move(corpus)).first->second;
}

void SizeCounters(benchmark::State& state, const Corpus& corpus) {
  state.counters["kel_bytes"] = static_cast<double>(corpus.block.size());
  state.counters["gzip9_bytes"] = static_cast<double>(corpus.gzipped.size());
  state.counters["lzma2_bytes"] = static_cast<double>(corpus.lzma2.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(corpus.input.size()));
}

void BM_KelDecodeBlock(benchmark::State& state, const std::string& kind) {
  const Corpus& corpus = CorpusOf(kind);
  Bytes out(corpus.input.size());
  for (auto _ : state) {
    const int32_t written = DecodeBlock(corpus.block.data(), static_cast<int32_t>(corpus.block.size()), out.data(),
                                        static_cast<int32_t>(out.size()));
    if (written != static_cast<int32_t>(out.size())) state.SkipWithError("the block did not decode");
    benchmark::ClobberMemory();
  }
  if (out != corpus.input) state.SkipWithError("the block decoded to other bytes");
  SizeCounters(state, corpus);
}

void BM_KelDecodeLzma2(benchmark::State& state, const std::string& kind) {
  const Corpus& corpus = CorpusOf(kind);
  Bytes out(corpus.input.size());
  for (auto _ : state) {
    const int32_t written = DecodeLzma2Data(corpus.lzma2.data(), static_cast<int32_t>(corpus.lzma2.size()), out.data(),
                                            static_cast<int32_t>(out.size()));
    if (written != static_cast<int32_t>(out.size())) state.SkipWithError("the LZMA2 data did not decode");
    benchmark::ClobberMemory();
  }
  if (out != corpus.input) state.SkipWithError("the LZMA2 data decoded to other bytes");
  SizeCounters(state, corpus);
}

// liblzma decodes into a dictionary of its own and copies out; it is given one as large as the output
// (the stream's would be 8 MiB, the same work), and its decoder is set up once and reset per round.
void BM_LiblzmaRawDecode(benchmark::State& state, const std::string& kind) {
  const Corpus& corpus = CorpusOf(kind);
  Bytes out(corpus.input.size());
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, 6);
  options.dict_size = static_cast<uint32_t>(corpus.input.size());
  const lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  const lzma_filter* chain = corpus.lzma2[0] == 1 ? filters : filters + 1;
  lzma_stream stream = LZMA_STREAM_INIT;
  for (auto _ : state) {
    if (lzma_raw_decoder(&stream, chain) != LZMA_OK) state.SkipWithError("liblzma's decoder could not be set up");
    stream.next_in = corpus.lzma2.data() + 2;
    stream.avail_in = corpus.lzma2.size() - 2;
    stream.next_out = out.data();
    stream.avail_out = out.size();
    if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END) state.SkipWithError("liblzma did not decode");
    benchmark::ClobberMemory();
  }
  lzma_end(&stream);
  if (out != corpus.input) state.SkipWithError("liblzma decoded to other bytes");
  SizeCounters(state, corpus);
}

void BM_ZlibInflate(benchmark::State& state, const std::string& kind) {
  const Corpus& corpus = CorpusOf(kind);
  Bytes out(corpus.input.size());
  for (auto _ : state) {
    z_stream stream{};
    inflateInit2(&stream, 15 + 16);
    stream.next_in = const_cast<Bytes::value_type*>(corpus.gzipped.data());
    stream.avail_in = static_cast<uInt>(corpus.gzipped.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&stream);
    benchmark::ClobberMemory();
  }
  SizeCounters(state, corpus);
}

void BM_LibdeflateDecompress(benchmark::State& state, const std::string& kind) {
  const Corpus& corpus = CorpusOf(kind);
  Bytes out(corpus.input.size());
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    if (libdeflate_gzip_decompress(decompressor, corpus.gzipped.data(), corpus.gzipped.size(), out.data(), out.size(),
                                   nullptr) != LIBDEFLATE_SUCCESS)
      state.SkipWithError("libdeflate failed");
    benchmark::ClobberMemory();
  }
  libdeflate_free_decompressor(decompressor);
  SizeCounters(state, corpus);
}

// The argument is the number of threads; the time is wall time.
void BM_KelEncodeBlock(benchmark::State& state, const std::string& kind) {
  const Corpus& corpus = CorpusOf(kind);
  Workers workers(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    const Bytes block = EncodeBlock(corpus.input, workers);
    if (block != corpus.block) state.SkipWithError("another block than on one thread");
    benchmark::DoNotOptimize(block.data());
  }
  SizeCounters(state, corpus);
}

// The LZ stage alone, the bulk of EncodeBlock's work, with the escape EncodeBlock would take.
void BM_KelEncodeLz(benchmark::State& state, const std::string& kind) {
  const Corpus& corpus = CorpusOf(kind);
  const uint8_t escape = LeastFrequentByte(corpus.input);
  for (auto _ : state) {
    const Bytes lz = EncodeLz(corpus.input, escape);
    benchmark::DoNotOptimize(lz.data());
  }
  SizeCounters(state, corpus);
}

void BM_ZlibDeflate9(benchmark::State& state, const std::string& kind) {
  const Corpus& corpus = CorpusOf(kind);
  for (auto _ : state) {
    const Bytes gzipped = Gzip(corpus.input);
    benchmark::DoNotOptimize(gzipped.data());
  }
  SizeCounters(state, corpus);
}

const bool kRegistered = [] {
  for (const char* kind : {"text", "binary", "zeros", "random", "mixed"}) {
    benchmark::RegisterBenchmark((std::string("Decode/kel/") + kind).c_str(), BM_KelDecodeBlock, kind);
    benchmark::RegisterBenchmark((std::string("Decode/zlib/") + kind).c_str(), BM_ZlibInflate, kind);
    benchmark::RegisterBenchmark((std::string("Decode/libdeflate/") + kind).c_str(), BM_LibdeflateDecompress, kind);
    benchmark::RegisterBenchmark((std::string("Decode/kel_lzma2/") + kind).c_str(), BM_KelDecodeLzma2, kind);
    benchmark::RegisterBenchmark((std::string("Decode/liblzma/") + kind).c_str(), BM_LiblzmaRawDecode, kind);
  }
  for (const char* kind : {"text", "binary", "zeros", "random", "mixed"}) {
    benchmark::RegisterBenchmark((std::string("Encode/kel/") + kind).c_str(), BM_KelEncodeBlock, kind)
        ->Arg(1)
        ->Arg(2)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Encode/kel_lz/") + kind).c_str(), BM_KelEncodeLz, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Encode/zlib9/") + kind).c_str(), BM_ZlibDeflate9, kind)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
