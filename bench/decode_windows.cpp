// How fast the block decoder runs as the Windows build compiles it, which is how the launcher, linking
// the same objects, runs it. Packs real files the way kelpack's default mode does (one block per file,
// the smallest stage combination), then decodes all the blocks again and again and prints the
// throughput in decoded bytes: the best pass and the median one, for a machine that others share.
//   decode_bench FOLDER [MEBIBYTES]   the folder's plain files in name order, up to 16 MiB by default
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/block_decoder.h"
#include "packer/block_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Packed {
  Bytes original;
  Bytes block;
};

std::vector<Packed> PackFolder(const std::filesystem::path& folder, size_t budget) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<Packed> packed;
  size_t total = 0;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || total + bytes.size() > budget) continue;
    total += bytes.size();
    Bytes block = EncodeBlock(bytes);
    packed.push_back({std::move(bytes), std::move(block)});
  }
  return packed;
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_bench FOLDER [MEBIBYTES]\n");
    return 2;
  }
  const size_t budget = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 16) << 20;
  const std::vector<Packed> packed = PackFolder(argv[1], budget);
  size_t decoded = 0, stored = 0;
  for (const Packed& p : packed) decoded += p.original.size(), stored += p.block.size();
  if (decoded == 0) {
    std::fprintf(stderr, "decode_bench: no files in %s\n", argv[1]);
    return 1;
  }

  Bytes out;
  std::vector<double> rates;
  LARGE_INTEGER begin, end;
  QueryPerformanceCounter(&begin);
  do {
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    for (const Packed& p : packed) {
      out.resize(p.original.size());
      const int32_t size = static_cast<int32_t>(p.original.size());
      if (DecodeBlock(p.block.data(), static_cast<int32_t>(p.block.size()), out.data(), size) != size ||
          std::memcmp(out.data(), p.original.data(), p.original.size()) != 0) {
        std::fprintf(stderr, "decode_bench: a block did not decode to its file\n");
        return 1;
      }
    }
    QueryPerformanceCounter(&stop);
    rates.push_back(static_cast<double>(decoded) / Seconds(start, stop) / 1e6);
    QueryPerformanceCounter(&end);
  } while (Seconds(begin, end) < 5 || rates.size() < 5);
  std::sort(rates.begin(), rates.end());
  std::printf("%zu files, %zu bytes packed into %zu (%.1f%%); %zu passes: best %.0f MB/s, median %.0f MB/s\n",
              packed.size(), decoded, stored, 100.0 * static_cast<double>(stored) / static_cast<double>(decoded),
              rates.size(), rates.back(), rates[rates.size() / 2]);
  return 0;
}
