/*
 * Validates a two-byte header (a filter byte and a dictionary byte) and then decodes a raw LZMA2
 * stream straight into the caller's buffer, which serves as the whole dictionary. The x86 filter
 * is undone afterwards when the header names it. On any error, the quiet entry point zeroes every
 * byte the stream touched. The reporting entry point wraps the quiet one, turns the result into a
 * byte count and reports the code.
 */
#include "archive/lzma2_decoder.h"

#include <cstring>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/lzma2_stream.h"
#include "archive/x86_filter.h"

namespace {

int32_t Decode(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize, size_t* touched) {
  if (decodedSize < 0) return CT_ERR_LZMA2_BAD_SIZE;
  if (srcLength < kLzma2HeaderBytes) return CT_ERR_LZMA2_HEADER_CUT;
  const uint8_t filter = src[0];
  if (filter != kLzma2FilterNone && filter != kLzma2FilterX86) return CT_ERR_LZMA2_FILTER;
  if (src[1] > kLzma2HighestDictionaryByte) return CT_ERR_LZMA2_DICTIONARY;
  // The entry's buffer holds all of its output: the dictionary never slides.
  Lzma2Stream stream;
  stream.Start(dst, static_cast<size_t>(decodedSize), Lzma2DictionarySize(src[1]), false);
  const uint8_t* next = src + kLzma2HeaderBytes;
  const int32_t error = stream.Read(&next, src + srcLength, static_cast<size_t>(decodedSize), true, nullptr);
  *touched = stream.Touched();
  if (error) return error;
  // The filter runs only on fully decoded output, never on a partial one.
  if (filter == kLzma2FilterX86) X86Filter(dst, static_cast<size_t>(decodedSize), X86FilterDirection::kDecode);
  return CT_OK;
}

}  // namespace

int32_t DecodeLzma2Quietly(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize) {
  size_t touched = 0;
  const int32_t error = Decode(src, srcLength, dst, decodedSize, &touched);
  // Only the touched prefix is zeroed; bytes past it, and past decodedSize, are left as the caller
  // had them.
  if (error != CT_OK && touched > 0) std::memset(dst, 0, touched);
  return error;
}

int32_t DecodeLzma2Data(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize) {
  const int32_t error = DecodeLzma2Quietly(src, srcLength, dst, decodedSize);
  if (error == CT_OK) return decodedSize;
  ReportDecodeError(error);
  return 0;
}
