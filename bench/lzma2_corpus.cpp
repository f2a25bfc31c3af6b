// The LZMA2 encoder over whole files, beside liblzma. The files are encoded side by side on the workers,
// the largest first, as kelpack packs them (the time printed), with the filter EncodeLzma2Data chooses
// and its settings or those given, each result checked by liblzma's raw decoder; then, per file, the
// stored data's size and filter byte, with --streams the sizes without and with the x86 filter, with
// --liblzma the size of liblzma's raw LZMA2 stream at presets 6 and 9e (one stream per file, no filter),
// and the totals. --unchecked leaves out liblzma's check, for whole-process timings.
//   lzma2_corpus [--threads N] [--streams] [--liblzma] [--unchecked] [--nice N] [--depth N] [--lc N]
//                [--lp N] [--pb N] [--segment BYTES] FILE...
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/x86_filter.h"
#include "encoder/lzma2_filter_choice.h"
#include "encoder/lzma2_segments.h"
#include "encoder/workers.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lzma2_corpus: cannot read %s\n", path);
    std::exit(1);
  }
  in.seekg(0, std::ios::end);
  Bytes bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

size_t LiblzmaSize(const Bytes& input, uint32_t preset) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, preset);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes out(input.size() + input.size() / 8 + 4096);
  size_t written = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, input.data(), input.size(), out.data(), &written, out.size()) != LZMA_OK) {
    std::fprintf(stderr, "lzma2_corpus: liblzma's encoder failed\n");
    std::exit(1);
  }
  return written;
}

// liblzma's raw decoder with the chain the filter byte names and the dictionary the dictionary byte names.
bool DecodesTo(const Bytes& stored, const Bytes& input) {
  lzma_filter lzma2{LZMA_FILTER_LZMA2, nullptr};
  if (stored.size() < 2 || stored[0] > 1 || lzma_properties_decode(&lzma2, nullptr, &stored[1], 1) != LZMA_OK)
    return false;
  const lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, lzma2, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes out(input.size() + 1);
  size_t in = 2, written = 0;
  const lzma_ret result = lzma_raw_buffer_decode(stored[0] == 1 ? filters : filters + 1, nullptr, stored.data(), &in,
                                                 stored.size(), out.data(), &written, out.size());
  free(lzma2.options);
  out.resize(written);
  return result == LZMA_OK && in == stored.size() && out == input;
}

// The stored data of a mode 4 or 5 entry with the filter given and the settings.
Bytes Stored(const Bytes& input, uint8_t filter, const lzma_encoder::StreamSettings& settings, Workers& workers) {
  Bytes stored = {filter, 0};
  if (filter == kLzma2FilterX86) {
    Bytes filtered = input;
    X86Filter(filtered.data(), filtered.size(), X86FilterDirection::kEncode);
    stored[1] = lzma_encoder::AppendLzma2Stream(filtered, settings, workers, stored);
  } else {
    stored[1] = lzma_encoder::AppendLzma2Stream(input, settings, workers, stored);
  }
  return stored;
}

const char* BaseName(const char* path) { return std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path; }

int Run(int argc, char** argv) {
  unsigned threads = 1;
  bool liblzma = false, streams = false, checked = true;
  lzma_encoder::StreamSettings settings = lzma_encoder::kStreamSettings;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    const auto option = [&](const char* name) { return std::strcmp(argv[i], name) == 0 && i + 1 < argc; };
    if (option("--threads")) {
      threads = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (option("--nice")) {
      settings.search.niceLength = static_cast<uint32_t>(std::atoi(argv[++i]));
    } else if (option("--depth")) {
      settings.search.depth = static_cast<uint32_t>(std::atoi(argv[++i]));
    } else if (option("--lc")) {
      settings.properties.lc = static_cast<uint8_t>(std::atoi(argv[++i]));
    } else if (option("--lp")) {
      settings.properties.lp = static_cast<uint8_t>(std::atoi(argv[++i]));
    } else if (option("--pb")) {
      settings.properties.pb = static_cast<uint8_t>(std::atoi(argv[++i]));
    } else if (option("--segment")) {
      settings.segmentSize = static_cast<size_t>(std::atoll(argv[++i]));
    } else if (std::strcmp(argv[i], "--liblzma") == 0) {
      liblzma = true;
    } else if (std::strcmp(argv[i], "--streams") == 0) {
      streams = true;
    } else if (std::strcmp(argv[i], "--unchecked") == 0) {
      checked = false;
    } else {
      paths.push_back(argv[i]);
    }
  }
  std::vector<Bytes> inputs;
  for (const char* path : paths) inputs.push_back(ReadFile(path));

  Workers workers(threads);
  std::vector<size_t> order(inputs.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return inputs[a].size() > inputs[b].size(); });
  std::vector<Bytes> stored(inputs.size());
  const Clock::time_point start = Clock::now();
  workers.ForEach(inputs.size(), [&](size_t k) {
    const Bytes& input = inputs[order[k]];
    stored[order[k]] = Stored(input, Lzma2FilterFor(input), settings, workers);
  });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  enum { kInput, kStored, kPlain, kX86, kPreset6, kPreset9e, kColumns };
  size_t total[kColumns] = {};
  std::printf("%-24s %10s %10s %6s %10s %10s %10s %10s %7s\n", "file", "size", "stored", "filter", "plain", "x86",
              "preset 6", "9e", "vs 6");
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Bytes& input = inputs[i];
    if (checked && !DecodesTo(stored[i], input)) {
      std::fprintf(stderr, "lzma2_corpus: %s: liblzma does not read back the stored data\n", paths[i]);
      return 1;
    }
    const size_t sizes[kColumns] = {input.size(),
                                    stored[i].size(),
                                    streams ? Stored(input, kLzma2FilterNone, settings, workers).size() : 0,
                                    streams ? Stored(input, kLzma2FilterX86, settings, workers).size() : 0,
                                    liblzma ? LiblzmaSize(input, 6) : 0,
                                    liblzma ? LiblzmaSize(input, 9 | LZMA_PRESET_EXTREME) : 0};
    for (int k = 0; k < kColumns; ++k) total[k] += sizes[k];
    std::printf("%-24s %10zu %10zu %6d %10zu %10zu %10zu %10zu %7.4f\n", BaseName(paths[i]), sizes[kInput],
                sizes[kStored], stored[i][0], sizes[kPlain], sizes[kX86], sizes[kPreset6], sizes[kPreset9e],
                liblzma ? double(sizes[kStored]) / double(sizes[kPreset6]) : 0.0);
  }
  std::printf("%-24s %10zu %10zu %6s %10zu %10zu %10zu %10zu %7.4f\n", "total", total[kInput], total[kStored], "",
              total[kPlain], total[kX86], total[kPreset6], total[kPreset9e],
              liblzma ? double(total[kStored]) / double(total[kPreset6]) : 0.0);
  const auto ratio = [&](int column) { return double(total[column]) / double(total[kInput]); };
  std::printf("of the input: stored %.4f, plain %.4f, x86 %.4f, preset 6 %.4f, 9e %.4f\n", ratio(kStored),
              ratio(kPlain), ratio(kX86), ratio(kPreset6), ratio(kPreset9e));
  std::printf("encoded in %.2f s on %u threads, %.2f MB/s (nice %u, depth %u, lc %d lp %d pb %d, segments of %zu)\n",
              seconds, threads, double(total[kInput]) / seconds / 1e6, settings.search.niceLength,
              settings.search.depth, settings.properties.lc, settings.properties.lp, settings.properties.pb,
              settings.segmentSize);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lzma2_corpus: %s\n", error.what());
    return 1;
  }
}
