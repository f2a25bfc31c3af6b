// LZMA2 data made symbol by symbol at the points where a reader could doubt what is valid: every
// malformation the decoder names, and the valid streams beside them (a distance of exactly the
// dictionary's size, the LZMA state going on past a stored chunk, the previous byte after a dictionary
// reset...). The decoder's tests hold the decoder to each case everywhere; the native tests also hold
// liblzma's raw decoder to it, which is where the expectations come from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzma2_cases {

using Bytes = std::vector<uint8_t>;

struct Case {
  std::string what;
  Bytes stored;  // the filter byte, the dictionary byte and the stream
  int32_t decodedSize;
  int32_t error;  // 0: the data decodes to `output`; else the CompressErrorCode the decoder reports
  Bytes output;
};

const std::vector<Case>& Cases();

}  // namespace lzma2_cases
