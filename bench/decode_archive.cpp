// How fast this build's decoder reads a whole payload, for the builds that have no Google Benchmark (the
// Windows programs, whose decoder is the launcher's own) and natively alike:
//   decode_archive ARCHIVE [ROUNDS]
// ARCHIVE is a payload archive as kelpack writes it (kelpack pack ... -o payload.bin). Every entry is
// read as the launcher reads it, ROUNDS times (default 5); the best and the median round are printed,
// in MB/s of decoded data (the median for a machine that others share).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "archive/memory_block.h"
#include "archive/payload_archive.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_archive ARCHIVE [ROUNDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
      bytes.size() < 4 || bytes.size() > INT32_MAX) {
    std::fprintf(stderr, "decode_archive: cannot read a payload archive from %s\n", argv[1]);
    return 1;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const PayloadArchive archive{bytes.data(), static_cast<int32_t>(bytes.size())};

  std::vector<double> seconds;
  int64_t decoded = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    decoded = 0;
    char name[64];
    for (int32_t index = 0;; ++index) {
      int32_t size = 0;
      if (!archive.ReadEntry(index, name, sizeof name, nullptr, 0, nullptr, &size)) break;
      if (size > INT32_MAX - 10) continue;
      CtMem block(size + 10);
      archive.ReadEntry(index, name, sizeof name, nullptr, 0, block.data(), &size);
      decoded += size;
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%lld bytes decoded: best %.0f MB/s, median %.0f MB/s (%d rounds)\n", static_cast<long long>(decoded),
              static_cast<double>(decoded) / seconds.front() / 1e6,
              static_cast<double>(decoded) / seconds[seconds.size() / 2] / 1e6, rounds);
  return 0;
}
