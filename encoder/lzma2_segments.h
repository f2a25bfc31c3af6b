// The raw LZMA2 stream of the writer: the data cut into segments of fixed size, each a dictionary of its
// own (its first chunk resets the dictionary), coded side by side by the workers, so that a large file
// keeps every processor busy and the bytes are the same whatever their number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/lzma_coder.h"
#include "encoder/lzma_match_finder.h"

class Workers;

namespace lzma_encoder {

struct StreamSettings {
  size_t segmentSize;
  MatchFinderSettings search;
  Properties properties;
};

// What EncodeLzma2Data writes with, measured with bench/lzma2_corpus beside liblzma's preset 6 (one raw
// stream per file):
// - the search: on the corpus of Wine's 64-bit DLLs (111 files, 103 MB), a nice length of 64 and 48
//   nodes give 1.000 of liblzma's size; 48 and 16 nodes 1.005 for 15% less time (on a sixth of the
//   corpus, one thread); 32 and 16 nodes 1.011 for 21% less;
// - the properties: lc=3 lp=0 pb=0 is within 0.2% of the best of lc 0 to 3 and pb 0 to 2 on those DLLs
//   (lc=0), on 13 of Wine's 32-bit DLLs (pb=2) and on 12 MB of C headers (itself); pb=2 costs 0.1% on the
//   DLLs, lc=4 0.2%;
// - the segments: on the same DLLs as one file of 103 MB, 4, 8, 16 and 32 MiB give 0.181, 0.160, 0.147
//   and 0.143 of the input, taking 320, 380, 515 and 780 MB at most; 8 MiB, xz's dictionary at preset
//   6, keeps each worker within about 85 MB.
constexpr StreamSettings kStreamSettings{size_t{8} << 20, {48, 16}, {3, 0, 0}};

// Appends the LZMA2 chunks of data and the end marker to out; returns the dictionary byte the stream
// needs: the smallest whose size reaches its farthest distance.
uint8_t AppendLzma2Stream(std::span<const uint8_t> data, const StreamSettings& settings, Workers& workers,
                          std::vector<uint8_t>& out);

// The smallest dictionary byte whose size reaches `distance`.
uint8_t Lzma2DictionaryByteFor(uint32_t distance);

}  // namespace lzma_encoder
