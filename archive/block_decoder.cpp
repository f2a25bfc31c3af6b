#include "archive/block_decoder.h"

#include <bit>
#include <cstring>

#include "archive/block_format.h"
#include "archive/compress_error.h"
#include "archive/memory_block.h"
#include "archive/prefix_decoder.h"
#include "framework/report_sinks.h"
#include "support/formatted_text.h"

namespace {

// Walks the run-length tokens; with output null it only measures, so the caller can refuse an input
// before writing anything.
int64_t RunTokens(uint8_t escape, const uint8_t* input, int32_t inputLength, uint8_t* output) {
  int64_t written = 0;
  uint8_t previous = 0;
  for (int32_t i = 0; i < inputLength;) {
    const uint8_t b = input[i++];
    if (b != escape) {
      if (output) output[written] = b;
      ++written;
      previous = b;
      continue;
    }
    if (i >= inputLength) RaiseCompressError(CT_ERR_RUNS_CUT);
    const uint8_t n = input[i++];
    if (n == escape) {
      if (output) output[written] = escape;
      ++written;
      previous = escape;
    } else if (n != 0) {
      if (output) std::memset(output + written, previous, n);
      written += n;
    }
  }
  return written;
}

int32_t DecodeStages(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize) {
  if (srcLength < 1) RaiseCompressError(CT_ERR_BLOCK_CUT);
  const uint8_t flag = src[0];
  const uint8_t* data = src + 1;
  int32_t length = srcLength - 1;

  // The run-length escape always comes first when both are present.
  uint8_t runsEscape = 0;
  uint8_t lzEscape = 0;
  if (flag & CT_STAGE_RUNS) {
    if (length < 1) RaiseCompressError(CT_ERR_BLOCK_CUT);
    runsEscape = *data++;
    --length;
  }
  if (flag & CT_STAGE_LZ) {
    if (length < 1) RaiseCompressError(CT_ERR_BLOCK_CUT);
    lzEscape = *data++;
    --length;
  }

  const bool buffered = flag & (CT_STAGE_PREFIX | CT_STAGE_LZ);
  if (buffered && (decodedSize < 0 || decodedSize > INT32_MAX - kBlockSlack)) RaiseCompressError(CT_ERR_BAD_SIZE);
  const int32_t bufferSize = buffered ? decodedSize + kBlockSlack : 0;

  // Only the stages that run take their buffer; both are released on every way out, unwinding included.
  CtMem prefixOutput((flag & CT_STAGE_PREFIX) ? bufferSize : 0);
  if (flag & CT_STAGE_PREFIX) {
    if (!prefixOutput.data()) RaiseCompressError(CT_ERR_NO_MEMORY);
    length = DecodePrefix(data, length, prefixOutput.data(), decodedSize);
    data = prefixOutput.data();
  }

  CtMem lzOutput((flag & CT_STAGE_LZ) ? bufferSize : 0);
  if (flag & CT_STAGE_LZ) {
    if (!lzOutput.data()) RaiseCompressError(CT_ERR_NO_MEMORY);
    DecodeLz(lzEscape, data, length, lzOutput.data(), &length, bufferSize);
    data = lzOutput.data();
  }

  if (flag & CT_STAGE_RUNS) return DecodeRuns(runsEscape, data, length, dst, decodedSize);
  if (length > decodedSize) RaiseCompressError(CT_ERR_PLAIN_OUTPUT_FULL);
  if (length <= 0) return 0;
  std::memcpy(dst, data, static_cast<size_t>(length));
  return length;
}

// The literal scan reads eight input bytes as one little-endian word, the first byte lowest.
static_assert(std::endian::native == std::endian::little, "the LZ literal scan assumes a little-endian machine");

// The number of bytes of a word before the lowest one marked in `marks` (the high bit of each byte that
// matched the escape; marks above the lowest may be false, the lowest is exact).
inline int32_t LiteralsBefore(uint64_t marks) { return std::countr_zero(marks) / 8; }

}  // namespace

void DecodeLz(uint8_t escape, const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t* outputLength,
              int32_t capacity) {
  int32_t o = 0;
  const uint64_t escapes = 0x0101010101010101ull * escape;
  for (int32_t i = 0; i < inputLength;) {
    // Literals eight at a time while input and output have room: the word is stored whole, and only
    // the bytes before the first escape in it count.
    if (i <= inputLength - 8 && o <= capacity - 8) {
      uint64_t word;
      std::memcpy(&word, input + i, sizeof word);
      std::memcpy(output + o, &word, sizeof word);
      const uint64_t x = word ^ escapes;
      const uint64_t firstEscape = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
      const int32_t literals = firstEscape == 0 ? 8 : LiteralsBefore(firstEscape);
      i += literals;
      o += literals;
      if (literals == 8) continue;
    }
    const uint8_t b = input[i];
    if (b != escape) {
      if (o >= capacity) RaiseCompressError(CT_ERR_LZ_OUTPUT_FULL);
      output[o++] = b;
      ++i;
      continue;
    }
    if (i + 1 >= inputLength) RaiseCompressError(CT_ERR_LZ_CUT);
    if (input[i + 1] == escape) {
      if (o >= capacity) RaiseCompressError(CT_ERR_LZ_OUTPUT_FULL);
      output[o++] = escape;
      i += 2;
      continue;
    }
    if (i + 2 >= inputLength) RaiseCompressError(CT_ERR_LZ_CUT);
    const int32_t distance = input[i + 1];
    const int32_t count = input[i + 2];
    i += 3;
    if (distance > o) RaiseCompressError(CT_ERR_LZ_DISTANCE);
    if (count > capacity - o) RaiseCompressError(CT_ERR_LZ_OUTPUT_FULL);
    uint8_t* out = output + o;
    const uint8_t* from = out - distance;
    if (distance == 0) {
      // The byte at the current end is copied onto itself: in a fresh buffer, a 0.
      std::memset(out, 0, static_cast<size_t>(count));
    } else if (distance >= 8 && count <= capacity - o - 8) {
      // Eight bytes at a time: each word is read from at least eight bytes back, all of them final, so
      // overlapping copies repeat as they must. The last word may run up to 7 bytes past the copy,
      // inside the buffer; later output overwrites them.
      for (int32_t k = 0; k < count; k += 8) {
        uint64_t word;
        std::memcpy(&word, from + k, sizeof word);
        std::memcpy(out + k, &word, sizeof word);
      }
    } else {
      // A count beyond a short distance repeats the last `distance` bytes: byte by byte.
      for (int32_t k = 0; k < count; ++k) out[k] = from[k];
    }
    o += count;
  }
  *outputLength = o;
}

int32_t DecodeRuns(uint8_t escape, const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t capacity) {
  const int64_t length = RunTokens(escape, input, inputLength, nullptr);
  if (length > capacity) RaiseCompressError(CT_ERR_RUNS_OUTPUT_FULL);
  return static_cast<int32_t>(RunTokens(escape, input, inputLength, output));
}

int32_t DecodeBlock(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize) {
  try {
    return DecodeStages(src, srcLength, dst, decodedSize);
  } catch (const CtCompressExcept& error) {
    char text[128];
    FormatText(text, sizeof text, "Erreur en d\xE9" "compr\xE9ssion code %d", error.code);
    ReportToSinks(kReportArchive, text);
    return 0;
  }
}
