// How fast this build's decoder reads a whole payload, for the builds that have no Google Benchmark (the
// Windows programs, whose decoder is the launcher's own) and natively alike:
//   decode_archive ARCHIVE [ROUNDS]
// ARCHIVE is a payload archive as kelpack writes it (kelpack pack ... -o payload.bin). Every entry is
// read as the launcher reads it, ROUNDS times (default 5); the best and the median round are printed,
// in MB/s of decoded data (the median for a machine that others share), for the whole payload and for
// the entries of each codec in it: plain (modes 0 and 1), block (2 and 3), LZMA2 (4 and 5).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "archive/archive_format.h"
#include "archive/memory_block.h"
#include "archive/payload_archive.h"

namespace {

enum Codec { kPlain, kBlock, kLzma2, kCodecs };
const char* const kCodecNames[kCodecs] = {"plain", "block", "lzma2"};

Codec CodecOf(uint32_t mode) { return (mode & kModeLzma2) ? kLzma2 : (mode & kModeCompressedData) ? kBlock : kPlain; }

struct Figures {
  int entries = 0;
  int64_t bytes = 0;
  std::vector<double> seconds;  // one per round

  void Print(const char* what, int rounds) {
    std::sort(seconds.begin(), seconds.end());
    std::printf("%-7s %4d entries, %11lld bytes decoded: best %5.0f MB/s, median %5.0f MB/s (%d rounds)\n", what,
                entries, static_cast<long long>(bytes), static_cast<double>(bytes) / seconds.front() / 1e6,
                static_cast<double>(bytes) / seconds[seconds.size() / 2] / 1e6, rounds);
  }
};

}  // namespace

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

  // Each entry's codec and decoded size, found before the rounds so that they time only the reading.
  Figures whole;
  Figures byCodec[kCodecs];
  std::vector<Codec> codecs;
  ArchiveEntry entry;
  for (int32_t index = 0; archive.InspectEntry(index, &entry) == EntryState::kPresent; ++index) {
    codecs.push_back(CodecOf(entry.mode));
    if (!entry.intact) continue;
    ++byCodec[codecs.back()].entries;
    byCodec[codecs.back()].bytes += entry.decodedSize;
    ++whole.entries;
    whole.bytes += entry.decodedSize;
  }

  for (int round = 0; round < rounds; ++round) {
    double codecSeconds[kCodecs] = {};
    const auto start = std::chrono::steady_clock::now();
    char name[64];
    for (int32_t index = 0;; ++index) {
      const auto entryStart = std::chrono::steady_clock::now();
      int32_t size = 0;
      if (!archive.ReadEntry(index, name, sizeof name, nullptr, 0, nullptr, &size)) break;
      if (size > INT32_MAX - 10) continue;
      CtMem block(size + 10);
      archive.ReadEntry(index, name, sizeof name, nullptr, 0, block.data(), &size);
      codecSeconds[codecs[static_cast<size_t>(index)]] +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - entryStart).count();
    }
    whole.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    for (int codec = 0; codec < kCodecs; ++codec) byCodec[codec].seconds.push_back(codecSeconds[codec]);
  }
  whole.Print("all", rounds);
  for (int codec = 0; codec < kCodecs; ++codec)
    if (byCodec[codec].entries > 0 && byCodec[codec].bytes > 0) byCodec[codec].Print(kCodecNames[codec], rounds);
  return 0;
}
