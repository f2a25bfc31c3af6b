#include "archive/block_decoder.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/block_format.h"
#include "archive/compress_error.h"
#include "archive/memory_block.h"
#include "archive/prefix_decoder.h"
#include "archive/word_copy.h"

namespace {

// The word-at-a-time paths read eight bytes as one little-endian word, the first byte lowest.
static_assert(std::endian::native == std::endian::little, "the block decoder's word paths assume little-endian");

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The high bit of each byte of `word` that equals the byte of `pattern` (a byte repeated eight times):
// exact for the lowest such byte, which is all the scans ask for.
inline uint64_t Matches(uint64_t word, uint64_t pattern) {
  const uint64_t x = word ^ pattern;
  return (x - kOnes) & ~x & kHighBits;
}

inline int32_t BytesBefore(uint64_t marks) { return std::countr_zero(marks) / 8; }

// ---------------------------------------------------------------------------------------- run-length

// The length that the run-length tokens give, or -1 for an escape in the last position.
int64_t MeasureRuns(uint8_t escape, const uint8_t* input, int32_t inputLength) {
  const uint8_t* p = input;
  const uint8_t* const end = input + inputLength;
  const uint64_t escapes = kOnes * escape;
  int64_t length = 0;
  while (p < end) {
    if (end - p >= 8) {
      const uint64_t marks = Matches(Load64(p), escapes);
      const int32_t literals = marks ? BytesBefore(marks) : 8;
      p += literals;
      length += literals;
      if (literals == 8) continue;
    } else if (*p != escape) {
      ++p;
      ++length;
      continue;
    }
    if (end - p < 2) return -1;
    length += p[1] == escape ? 1 : p[1];
    p += 2;
  }
  return length;
}

// n copies of `value` at out, which has n + 8 bytes of room: whole words.
inline void FillWords(uint8_t* out, uint8_t value, int32_t n) {
  const uint64_t word = kOnes * value;
  for (int32_t k = 0; k < n; k += 8) Store64(out + k, word);
}

// The run-length tokens in one pass, each checked as it comes, into output, which takes `capacity` bytes
// and `slack` more that word stores may run into. On an error what was written is of no use; the
// errors are those that MeasureRuns would find, a cut token counting before too much output.
int32_t ExpandRuns(uint8_t escape, const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t capacity,
                   int32_t slack, int32_t* outputLength) {
  const uint8_t* p = input;
  const uint8_t* const end = input + inputLength;
  uint8_t* o = output;
  uint8_t* const last = output + capacity;
  const uint64_t escapes = kOnes * escape;
  uint8_t previous = 0;
  while (p < end) {
    if (end - p >= 8 && last + slack - o >= 8) {
      // Eight literals at a time: the word is stored whole, and the bytes before its first escape count.
      const uint64_t word = Load64(p);
      const uint64_t marks = Matches(word, escapes);
      const int32_t literals = marks ? BytesBefore(marks) : 8;
      if (literals > last - o) break;
      Store64(o, word);
      if (literals > 0) previous = p[literals - 1];
      p += literals;
      o += literals;
      if (literals == 8) continue;
    } else if (*p != escape) {
      if (o == last) break;
      previous = *p++;
      *o++ = previous;
      continue;
    }
    if (end - p < 2) return CT_ERR_RUNS_CUT;
    const uint8_t n = p[1];
    p += 2;
    if (n == escape) {
      if (o == last) break;
      *o++ = escape;
      previous = escape;
    } else if (n != 0) {  // a run of no bytes writes nothing, not even into a destination that is none
      if (n > last - o) break;
      if (last + slack - o >= n + 8) {
        FillWords(o, previous, n);
      } else {
        std::memset(o, previous, n);
      }
      o += n;
    }
  }
  if (p < end) return MeasureRuns(escape, input, inputLength) < 0 ? CT_ERR_RUNS_CUT : CT_ERR_RUNS_OUTPUT_FULL;
  *outputLength = static_cast<int32_t>(o - output);
  return CT_OK;
}

// ---------------------------------------------------------------------------------------- LZ copy

// Room the chunked LZ path keeps past the output: a chunk's literals and the longest copy, each with the
// word stores that run past it.
constexpr int32_t kLzFastRoom = 512;
// Input the chunked LZ path may read from a chunk's start: a literal copy from anywhere in the chunk.
constexpr int32_t kLzChunkReach = 128;

// The positions of `value` among the 64 bytes at p: bit k for p[k].
#if defined(__SSE2__)
inline uint64_t EscapeMask64(const uint8_t* p, uint8_t value) {
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)))} << (16 * k);
  }
  return mask;
}
#else
inline uint64_t EscapeMask64(const uint8_t* p, uint8_t value) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kGather = 0x0102040810204080ull;  // each byte's low bit into the top byte, byte k as bit k
  uint64_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    const uint64_t x = Load64(p + 8 * k) ^ (kOnes * value);
    const uint64_t equal = ~(((x & kLow7) + kLow7) | x | kLow7);  // exactly the high bit of each zero byte
    mask |= (((equal >> 7) * kGather) >> 56) << (8 * k);
  }
  return mask;
}
#endif

// `count` literals (0 to 64) from p to out, which has count + 32 bytes of room: 32 bytes at a time.
inline void CopyLiterals(uint8_t* out, const uint8_t* p, int32_t count) {
  std::memcpy(out, p, 32);
  if (count > 32) std::memcpy(out + 32, p + 32, 32);
}

// One token with every bound checked: the end of the input and of the buffer.
int32_t LzTokenExact(uint8_t escape, const uint8_t* input, int32_t inputLength, int32_t* i, uint8_t* output,
                     int32_t* o, int32_t capacity) {
  const uint8_t b = input[*i];
  if (b != escape || (*i + 1 < inputLength && input[*i + 1] == escape)) {
    if (*o >= capacity) return CT_ERR_LZ_OUTPUT_FULL;
    output[(*o)++] = b;
    *i += b == escape ? 2 : 1;
    return CT_OK;
  }
  if (*i + 2 >= inputLength) return CT_ERR_LZ_CUT;
  const int32_t distance = input[*i + 1];
  const int32_t count = input[*i + 2];
  *i += 3;
  if (distance > *o) return CT_ERR_LZ_DISTANCE;
  if (count > capacity - *o) return CT_ERR_LZ_OUTPUT_FULL;
  uint8_t* out = output + *o;
  if (distance == 0) {
    // The byte at the current end copied onto itself, in a fresh buffer: zeros.
    std::memset(out, 0, static_cast<size_t>(count));
  } else {
    for (int32_t k = 0; k < count; ++k) out[k] = out[k - distance];
  }
  *o += count;
  return CT_OK;
}

}  // namespace

bool BlockStageBuffers::Reserve(int32_t bytes) {
  if (first_ && first_->size() >= bytes) return true;
  // The old buffers go first: both sizes at once may not fit where one does.
  first_.reset();
  second_.reset();
  first_ = std::make_unique<CtMem>(bytes, CtMem::kAsTaken);
  second_ = std::make_unique<CtMem>(bytes, CtMem::kAsTaken);
  if (first_->data() && second_->data()) return true;
  first_.reset();
  second_.reset();
  return false;
}

int32_t DecodeLz(uint8_t escape, const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t* outputLength,
                 int32_t capacity) {
  int32_t i = 0;
  int32_t o = 0;
  // Far from both ends, the input is taken 64 bytes at a time: where its escapes lie, as one mask, then
  // token by token, the literals between them copied whole. One branch per token would guess wrong at
  // nearly every token; the mask's loop guesses wrong about once a chunk.
  while (i <= inputLength - kLzChunkReach && o <= capacity - kLzFastRoom) {
    uint64_t escapes = EscapeMask64(input + i, escape);
    int32_t next = i;  // the first input byte not yet taken
    while (escapes != 0 && o <= capacity - kLzFastRoom) {
      const int32_t token = i + std::countr_zero(escapes);
      CopyLiterals(output + o, input + next, token - next);
      o += token - next;
      const uint8_t distance = input[token + 1];
      if (distance == escape) {
        output[o++] = escape;
        next = token + 2;
      } else {
        const int32_t count = input[token + 2];
        next = token + 3;
        if (distance > o) return CT_ERR_LZ_DISTANCE;
        if (distance == 0) {
          std::memset(output + o, 0, static_cast<size_t>(count));  // a fresh buffer's byte onto itself
        } else {
          CopyMatchWords(output + o, static_cast<uint32_t>(distance), static_cast<uint32_t>(count));
        }
        o += count;
      }
      // The bytes a token took are no escapes, whatever their values.
      escapes = next - i >= 64 ? 0 : escapes & (~uint64_t{0} << (next - i));
    }
    if (escapes != 0 || o > capacity - kLzFastRoom) {
      i = next;
      break;
    }
    if (next < i + 64) {
      CopyLiterals(output + o, input + next, i + 64 - next);
      o += i + 64 - next;
      next = i + 64;
    }
    i = next;
  }
  while (i < inputLength)
    if (const int32_t error = LzTokenExact(escape, input, inputLength, &i, output, &o, capacity)) return error;
  *outputLength = o;
  return CT_OK;
}

int32_t DecodeRuns(uint8_t escape, const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t capacity,
                   int32_t* outputLength) {
  // The whole input is checked before the first write, so an error writes nothing; then writing the
  // measured length cannot fail.
  const int64_t length = MeasureRuns(escape, input, inputLength);
  if (length < 0) return CT_ERR_RUNS_CUT;
  if (length > capacity) return CT_ERR_RUNS_OUTPUT_FULL;
  return ExpandRuns(escape, input, inputLength, output, static_cast<int32_t>(length), 0, outputLength);
}

namespace {

// The stages the flag names, into dst; 0 or the first error.
int32_t DecodeStages(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize, int32_t* written,
                     BlockStageBuffers* buffers) {
  if (srcLength < 1) return CT_ERR_BLOCK_CUT;
  const uint8_t flag = src[0];
  const uint8_t* data = src + 1;
  int32_t length = srcLength - 1;

  // The run-length escape always comes first when both are present.
  uint8_t runsEscape = 0;
  uint8_t lzEscape = 0;
  if (flag & CT_STAGE_RUNS) {
    if (length < 1) return CT_ERR_BLOCK_CUT;
    runsEscape = *data++;
    --length;
  }
  if (flag & CT_STAGE_LZ) {
    if (length < 1) return CT_ERR_BLOCK_CUT;
    lzEscape = *data++;
    --length;
  }

  const bool buffered = flag & (CT_STAGE_PREFIX | CT_STAGE_LZ);
  if (buffered && (decodedSize < 0 || decodedSize > INT32_MAX - kBlockSlack)) return CT_ERR_BAD_SIZE;
  const int32_t bufferSize = buffered ? decodedSize + kBlockSlack : 0;

  // Without the caller's buffers, only the stages that run take their buffer, released on every way out.
  // The LZ stage's buffer serves the prefix stage as scratch before the LZ stage fills it. Each stage
  // writes every byte it later reads, so the buffers skip the zero fill.
  CtMem ownPrefix(!buffers && (flag & CT_STAGE_PREFIX) ? bufferSize : 0, CtMem::kAsTaken);
  CtMem ownLz(!buffers && (flag & CT_STAGE_LZ) ? bufferSize : 0, CtMem::kAsTaken);
  if (buffers && buffered && !buffers->Reserve(bufferSize)) return CT_ERR_NO_MEMORY;
  uint8_t* const prefixOutput = buffers ? buffers->first() : ownPrefix.data();
  uint8_t* const lzOutput = buffers ? buffers->second() : ownLz.data();
  const int32_t lzCapacity = buffers || (flag & CT_STAGE_LZ) ? bufferSize : 0;
  if (flag & CT_STAGE_PREFIX) {
    if (!prefixOutput) return CT_ERR_NO_MEMORY;
    if (const int32_t error = DecodePrefix(data, length, prefixOutput, decodedSize, &length, lzOutput, lzCapacity))
      return error;
    data = prefixOutput;
  }

  if (flag & CT_STAGE_LZ) {
    if (!lzOutput) return CT_ERR_NO_MEMORY;
    if (const int32_t error = DecodeLz(lzEscape, data, length, lzOutput, &length, bufferSize)) return error;
    data = lzOutput;
  }

  if (flag & CT_STAGE_RUNS) {
    // The prefix stage's buffer is free once the LZ stage has read it: the run-length stage fills it in
    // one pass and it is copied out whole, cheaper than checking the input before writing into dst.
    if (!(flag & CT_STAGE_PREFIX) || !(flag & CT_STAGE_LZ))
      return DecodeRuns(runsEscape, data, length, dst, decodedSize, written);
    if (const int32_t error = ExpandRuns(runsEscape, data, length, prefixOutput, decodedSize, kBlockSlack, written))
      return error;
    if (*written > 0) std::memcpy(dst, prefixOutput, static_cast<size_t>(*written));
    return CT_OK;
  }
  if (length > decodedSize) return CT_ERR_PLAIN_OUTPUT_FULL;
  *written = length > 0 ? length : 0;
  if (length > 0) std::memcpy(dst, data, static_cast<size_t>(length));
  return CT_OK;
}

}  // namespace

int32_t DecodeBlockQuietly(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize, int32_t* written,
                           BlockStageBuffers* buffers) {
  *written = 0;
  return DecodeStages(src, srcLength, dst, decodedSize, written, buffers);
}

int32_t DecodeBlock(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize) {
  int32_t written = 0;
  const int32_t error = DecodeBlockQuietly(src, srcLength, dst, decodedSize, &written);
  if (error == CT_OK) return written;
  ReportDecodeError(error);
  return 0;
}
