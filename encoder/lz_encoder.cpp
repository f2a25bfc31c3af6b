#include "encoder/lz_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "encoder/workers.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The matches come from a scan of all 255 distances at every position, sixteen at a time where the target
// has vector instructions: it costs the same on any data, and gives exactly the lengths that keep the parse
// optimal. Hash chains over the last 255 positions were tried first and lost on binaries: their many runs
// of zeros put each position of a run on one chain with every earlier zero of the window, the chains
// averaged 20 candidates a byte over a corpus of DLLs (2 away from runs), and the search took four times
// as long as this scan.

namespace {

constexpr size_t kMaxDistance = 255;
constexpr size_t kMaxCount = 255;
constexpr uint64_t kCopyCost = 3;  // E, d, c
// The scan is split into slices of this many positions for the workers. A slice starts 255 positions past
// its end, so that it knows the matches that run on into it.
constexpr size_t kScanSlice = size_t{1} << 20;

// match[d] for each distance d, carried from position i + 1 to i: the match at i is one longer than at
// i + 1 when input[i] == input[i - d].
void ScanPlain(const uint8_t* data, size_t n, uint8_t escape, size_t begin, size_t end, uint8_t* longest) {
  uint8_t match[kMaxDistance + 1] = {};
  uint8_t usable[kMaxDistance + 1];  // 0xFF for a distance a copy may take
  for (size_t d = 0; d <= kMaxDistance; ++d) usable[d] = d == 0 || d == escape ? 0 : 0xFF;
  for (size_t i = std::min(n, end + kMaxCount); i-- > begin;) {
    const size_t reach = std::min(i, kMaxDistance);
    const uint8_t current = data[i];
    uint8_t best = 0;
    for (size_t d = 1; d <= reach; ++d) {
      match[d] = data[i - d] == current ? static_cast<uint8_t>((match[d] + (match[d] < kMaxCount)) & usable[d]) : 0;
      best = std::max(best, match[d]);
    }
    // Distances beyond the start cannot match here, nor carry a match to the positions before.
    for (size_t d = reach + 1; d <= kMaxDistance; ++d) match[d] = 0;
    if (i < end) longest[i - begin] = best;
  }
}

#ifdef __SSE2__
constexpr int kLanes = 16;
constexpr int kVectors = 16;

// Lane j of vector k holds distance 16 (k + 1) - j, so that each vector compares sixteen consecutive bytes
// before the position.
constexpr size_t LaneDistance(int k, int j) { return static_cast<size_t>(kLanes * (k + 1) - j); }

__m128i LoadBytes(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

uint8_t HorizontalMax(__m128i v) {
  v = _mm_max_epu8(v, _mm_srli_si128(v, 8));
  v = _mm_max_epu8(v, _mm_srli_si128(v, 4));
  v = _mm_max_epu8(v, _mm_srli_si128(v, 2));
  v = _mm_max_epu8(v, _mm_srli_si128(v, 1));
  return static_cast<uint8_t>(_mm_cvtsi128_si32(v));
}

// ScanPlain with vectors. Lane 0 of the last vector (distance 256) and the escape's lane never match. The
// 256 bytes before each position are read: near the start, with kNearStart, data is a copy with room before
// it, and the lanes of distances beyond the position are cleared.
template <bool kNearStart>
void ScanSse2(const uint8_t* data, size_t n, uint8_t escape, size_t begin, size_t end, uint8_t* longest) {
  alignas(16) uint8_t usable[kVectors][kLanes];
  alignas(16) uint8_t distanceLess1[kVectors][kLanes];
  for (int k = 0; k < kVectors; ++k)
    for (int j = 0; j < kLanes; ++j) {
      const size_t d = LaneDistance(k, j);
      usable[k][j] = d > kMaxDistance || d == escape ? 0 : 0xFF;
      distanceLess1[k][j] = static_cast<uint8_t>(d - 1);
    }
  const int escapeVector = escape == 0 ? -1 : (escape - 1) / kLanes;
  const __m128i lastUsable = LoadBytes(usable[kVectors - 1]);
  const __m128i escapeUsable = LoadBytes(usable[std::max(escapeVector, 0)]);
  const __m128i one = _mm_set1_epi8(1);
  __m128i match[kVectors];
  for (__m128i& m : match) m = _mm_setzero_si128();
  for (size_t i = std::min(n, end + kMaxCount); i-- > begin;) {
    const uint8_t* at = data + i;
    const __m128i current = _mm_set1_epi8(static_cast<char>(*at));
    __m128i best = _mm_setzero_si128();
#pragma GCC unroll 16
    for (int k = 0; k < kVectors; ++k) {
      __m128i same = _mm_cmpeq_epi8(LoadBytes(at - kLanes * (k + 1)), current);
      if (k == kVectors - 1) same = _mm_and_si128(same, lastUsable);
      if (k == escapeVector) same = _mm_and_si128(same, escapeUsable);
      if constexpr (kNearStart) {
        // d <= i, compared as d - 1 <= i - 1 in bytes; position 0 has no distance at all.
        const __m128i distance = LoadBytes(distanceLess1[k]);
        const __m128i reach = _mm_set1_epi8(static_cast<char>(std::min(i, kMaxDistance + 1) - 1));
        const __m128i within = _mm_cmpeq_epi8(_mm_min_epu8(distance, reach), distance);
        same = i == 0 ? _mm_setzero_si128() : _mm_and_si128(same, within);
      }
      match[k] = _mm_and_si128(_mm_adds_epu8(match[k], one), same);
      best = _mm_max_epu8(best, match[k]);
    }
    if (i < end) longest[i - begin] = HorizontalMax(best);
  }
}
#endif

// Whether a[0..count) equals b[0..count), eight bytes at a time: the copies are mostly too short for a call
// to memcmp to pay.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t count) {
  for (; count >= 8; a += 8, b += 8, count -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x != y) return false;
  }
  for (size_t k = 0; k < count; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// The nearest distance, other than the escape, whose match at i is at least `count` bytes long: the copy's
// distance, looked for only where the parse takes a copy, far fewer positions than the scan visits.
uint8_t NearestDistance(const uint8_t* data, size_t i, size_t count, uint8_t escape) {
#ifdef __SSE2__
  if (i > kMaxDistance) {
    // Candidates are the distances whose first, middle and last bytes agree, sixteen at a time.
    const size_t middle = count / 2;
    const __m128i first = _mm_set1_epi8(static_cast<char>(data[i]));
    const __m128i second = _mm_set1_epi8(static_cast<char>(data[i + middle]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(data[i + count - 1]));
    for (int k = 0; k < kVectors; ++k) {
      const uint8_t* before = data + i - kLanes * (k + 1);
      const __m128i ends = _mm_and_si128(_mm_cmpeq_epi8(LoadBytes(before), first),
                                         _mm_cmpeq_epi8(LoadBytes(before + count - 1), last));
      uint32_t candidates = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_and_si128(ends, _mm_cmpeq_epi8(LoadBytes(before + middle), second))));
      while (candidates != 0) {
        const int j = std::bit_width(candidates) - 1;  // the highest lane is the nearest
        candidates &= ~(1u << j);
        const size_t d = LaneDistance(k, j);
        if (d <= kMaxDistance && d != escape && SameBytes(data + i - d, data + i, count))
          return static_cast<uint8_t>(d);
      }
    }
    return 0;
  }
#endif
  for (size_t d = 1; d <= std::min(i, kMaxDistance); ++d)
    if (d != escape && SameBytes(data + i - d, data + i, count)) return static_cast<uint8_t>(d);
  return 0;
}

// Turns the longest match at each position into the copy the optimal parse takes there (0: a literal), and
// returns the parse's size. cost[i % 256] is the fewest bytes that encode input[i..]: a copy reaches at
// most 255 positions ahead, so no more are kept.
uint64_t ChooseCopies(std::span<const uint8_t> input, uint8_t escape, std::vector<uint8_t>& counts) {
  uint64_t cost[kMaxCount + 1] = {};
  uint8_t* count = counts.data();
  uint64_t next = 0;  // cost of input[i + 1..]
  for (size_t i = input.size(); i-- > 0;) {
    const uint64_t literal = next + (input[i] == escape ? 2 : 1);
    // The cost never grows from one position to the next (a parse of input[i..] gives one of input[i+1..]
    // that is no longer: drop a first literal, or shorten a first copy by one), so of all copies here the
    // longest is the cheapest. Without a match, the copy costs all ones.
    const uint64_t copy = (cost[(i + count[i]) & kMaxCount] + kCopyCost) | (uint64_t{0} - (count[i] == 0));
    // Chosen by a mask and a minimum, not branches: which is cheaper follows the data and defeats branch
    // prediction, and only the minimum lies on the chain from one position to the next.
    count[i] = static_cast<uint8_t>(count[i] & (uint64_t{0} - (copy < literal)));
    next = std::min(literal, copy);
    cost[i & kMaxCount] = next;
  }
  return next;
}

}  // namespace

void LongestMatches(std::span<const uint8_t> input, uint8_t escape, size_t begin, size_t end, uint8_t* longest,
                    [[maybe_unused]] MatchScan scan) {
  const uint8_t* data = input.data();
  const size_t n = input.size();
  if (begin >= end) return;
#ifdef __SSE2__
  if (scan == MatchScan::kVector) {
    // The first 256 positions lack bytes before them for whole vectors: they are scanned in a copy of the
    // start of the input (and of the 255 positions after them, that carry their matches) with room before.
    const size_t split = std::clamp(kMaxDistance + 1, begin, end);
    if (begin < split) {
      const size_t copied = std::min(n, split + kMaxCount);
      uint8_t start[kMaxDistance + 1 + kMaxDistance + 1 + kMaxCount] = {};
      std::copy(data, data + copied, start + kMaxDistance + 1);
      ScanSse2<true>(start + kMaxDistance + 1, copied, escape, begin, split, longest);
    }
    if (split < end) ScanSse2<false>(data, n, escape, split, end, longest + (split - begin));
    return;
  }
#endif
  ScanPlain(data, n, escape, begin, end, longest);
}

std::vector<uint8_t> EncodeLz(std::span<const uint8_t> input, uint8_t escape, Workers& workers) {
  const size_t n = input.size();
  // One byte a position: first the longest match there, then the copy the parse takes.
  std::vector<uint8_t> counts(n);
  workers.ForEach((n + kScanSlice - 1) / kScanSlice, [&](size_t slice) {
    const size_t begin = slice * kScanSlice;
    LongestMatches(input, escape, begin, std::min(n, begin + kScanSlice), counts.data() + begin);
  });
  // The parse's size is exact: the bytes are written without growing the buffer.
  std::vector<uint8_t> out(ChooseCopies(input, escape, counts));
  uint8_t* o = out.data();
  for (size_t i = 0; i < n;) {
    if (const size_t count = counts[i]; count != 0) {
      o[0] = escape;
      o[1] = NearestDistance(input.data(), i, count, escape);
      o[2] = static_cast<uint8_t>(count);
      o += 3;
      i += count;
      continue;
    }
    *o++ = input[i];
    if (input[i] == escape) *o++ = escape;
    ++i;
  }
  return out;
}

std::vector<uint8_t> EncodeLz(std::span<const uint8_t> input, uint8_t escape) {
  Workers alone(1);
  return EncodeLz(input, escape, alone);
}
