// liblzma as the reference for the LZMA2 decoder and the x86 filter, in the native build only: the
// stored data of mode 4 and 5 entries written by liblzma's raw encoder, and read back by its raw decoder
// with the same filter chain, as the format defines acceptance.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace liblzma_oracle {

using Bytes = std::vector<uint8_t>;

struct Options {
  uint32_t preset = 6;  // 0 to 9, with `extreme` the e variants
  bool extreme = false;
  bool x86 = false;
  uint32_t dictionarySize = 0;  // 0: the preset's
  int lc = -1, lp = -1, pb = -1;  // -1: the preset's
};

// The dictionary size that a dictionary byte (0 to 40) stands for, and the smallest byte that stands for
// at least `size`.
uint32_t DictionarySize(uint8_t dictionaryByte);
uint8_t DictionaryByte(uint32_t size);

// The raw LZMA2 stream of input, end marker included, and the stored data of an entry: the filter byte,
// the dictionary byte, the stream.
Bytes EncodeRaw(std::span<const uint8_t> input, const Options& options);
Bytes StoredData(std::span<const uint8_t> input, const Options& options);

// A run of entries, one stored part each, written by liblzma's raw encoder as one stream over the files
// in order, each file's chunks ended where it ends (a sync flush): the first part starts with the filter
// byte (0) and the dictionary byte, the last ends with the end marker.
std::vector<Bytes> RunParts(const std::vector<Bytes>& files, const Options& options);

// What liblzma's raw decoder makes of stored data meant to decode to decodedSize bytes: the output when it
// reads the whole data to its end marker and gives exactly decodedSize bytes, else nothing.
std::optional<Bytes> DecodeStoredData(std::span<const uint8_t> stored, int32_t decodedSize);

// Empty when DecodeLzma2Data and liblzma agree on stored data: both refuse it, or both decode it to the
// same bytes; else a sentence saying how they differ.
std::string Disagreement(std::span<const uint8_t> stored, int32_t decodedSize);

// The bytes that liblzma's x86 filter makes of input (encoded with the filter, then decoded without it).
Bytes X86Filtered(std::span<const uint8_t> input);

}  // namespace liblzma_oracle
