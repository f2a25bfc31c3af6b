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

// What EncodeLzma2Data writes with.
constexpr StreamSettings kStreamSettings{size_t{8} << 20, {64, 48}, {3, 0, 0}};

// LZMA2's dictionary sizes, by the xz format's property byte: 4 KiB, 6 KiB, 8 KiB, 12 KiB... up to 3 GiB
// at 39, and 4 GiB less one at 40.
uint32_t DictionarySize(uint8_t dictionaryByte);

// The smallest dictionary byte whose size reaches back `distance` bytes.
uint8_t DictionaryByte(uint32_t distance);

// Appends the LZMA2 chunks of data and the end marker to out; returns the dictionary byte the stream
// needs.
uint8_t AppendLzma2Stream(std::span<const uint8_t> data, const StreamSettings& settings, Workers& workers,
                          std::vector<uint8_t>& out);

}  // namespace lzma_encoder
