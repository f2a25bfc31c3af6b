#include "archive/lzma_decoder.h"

#include <cstring>

#include "archive/compress_error.h"
#include "archive/range_decoder.h"
#include "archive/word_copy.h"

namespace {

// Where each kind of probability lies in the model.
constexpr size_t kIsMatch = 0;                    // [state][posState]: a literal or a match
constexpr size_t kIsRep = kIsMatch + 12 * 16;     // [state]: a new distance or a repeated one
constexpr size_t kIsRepG0 = kIsRep + 12;          // [state]: the last distance or an older one
constexpr size_t kIsRepG1 = kIsRepG0 + 12;        // [state]: the second or an older one
constexpr size_t kIsRepG2 = kIsRepG1 + 12;        // [state]: the third or the fourth
constexpr size_t kIsRep0Long = kIsRepG2 + 12;     // [state][posState]: one byte of the last distance, or more
constexpr size_t kSlot = kIsRep0Long + 12 * 16;   // [length state][64]: the distance's slot
constexpr size_t kSpecial = kSlot + 4 * 64;       // the low bits of distances of slots 4 to 13
constexpr size_t kAlign = kSpecial + 114;         // the lowest four bits of the far distances
constexpr size_t kLength = kAlign + 16;           // the length coder of matches
constexpr size_t kRepLength = kLength + 514;      // the length coder of repeated matches
constexpr size_t kLiteral = kRepLength + 514;     // 0x300 per literal context
static_assert(kLiteral + (size_t{0x300} << 4) == LzmaDecoder::kProbabilityCount);

// A length coder: a choice between the low and middle trees of the position (eight lengths each) and
// the high tree (256 lengths), and a second choice between the middle and high ones.
constexpr size_t kLengthChoice2 = 1;
constexpr size_t kLengthLow = 2;
constexpr size_t kLengthMid = kLengthLow + 16 * 8;
constexpr size_t kLengthHigh = kLengthMid + 16 * 8;

// RangeDecoder::Tree reads twice a tree's size of probabilities from its start: a literal coder holds
// that much, and the other trees have the model after them.
static_assert(0x300 >= 2 * 0x100);
static_assert(kRepLength + kLengthHigh + 2 * 0x100 <= LzmaDecoder::kProbabilityCount);
static_assert(kSlot + 3 * 64 + 2 * 64 <= LzmaDecoder::kProbabilityCount);

constexpr uint32_t kMatchMinLength = 2;
constexpr uint32_t kEndMarkerDistance = 0xFFFFFFFFu;

// The states: 0 to 6 follow a literal, 7 to 11 a match, a repeated match or a short repeat.
constexpr uint32_t kFirstStateAfterMatch = 7;
constexpr uint8_t kStateAfterLiteral[12] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};
inline uint32_t StateAfterLiteral(uint32_t state) { return kStateAfterLiteral[state]; }
inline uint32_t StateAfterMatch(uint32_t state) { return state < kFirstStateAfterMatch ? 7 : 10; }
inline uint32_t StateAfterRep(uint32_t state) { return state < kFirstStateAfterMatch ? 8 : 11; }
inline uint32_t StateAfterShortRep(uint32_t state) { return state < kFirstStateAfterMatch ? 9 : 11; }

// The most bytes one symbol takes from the range code, one per decision at most: a match's is-match,
// is-rep, two length choices and eight length bits, six slot bits, 26 direct and four align bits.
constexpr ptrdiff_t kMaxSymbolInput = 1 + 1 + 10 + 6 + 26 + 4;
// The room past a match's end that its word stores may write in.
constexpr size_t kCopySlack = 16;

[[gnu::always_inline]] inline uint32_t DecodeLength(RangeDecoder& rc, uint16_t* coder, uint32_t posState) {
  if (!rc.Bit(coder[0])) return kMatchMinLength + rc.Tree(coder + kLengthLow + posState * 8, 3) - 8;
  if (!rc.Bit(coder[kLengthChoice2])) return kMatchMinLength + 8 + rc.Tree(coder + kLengthMid + posState * 8, 3) - 8;
  return kMatchMinLength + 16 + rc.Tree(coder + kLengthHigh, 8) - 256;
}

// A new match's distance, minus one.
[[gnu::always_inline]] inline uint32_t DecodeDistance(RangeDecoder& rc, uint16_t* probabilities,
                                                      uint32_t length) {
  const uint32_t lengthState = length < kMatchMinLength + 4 ? length - kMatchMinLength : 3;
  const uint32_t slot = rc.Tree(probabilities + kSlot + lengthState * 64, 6) - 64;
  if (slot < 4) return slot;
  const int footerBits = static_cast<int>(slot >> 1) - 1;
  const uint32_t base = (2 | (slot & 1)) << footerBits;
  // The trees' nodes count from 1: the special tree of a slot starts one before base - slot.
  if (slot < 14) return base + rc.ReverseTree(probabilities + kSpecial + base - slot - 1, footerBits);
  const uint32_t middle = rc.Direct(footerBits - 4) << 4;
  return base + middle + rc.ReverseTree(probabilities + kAlign - 1, 4);
}

// A literal after a match: its bits are coded beside those of the byte at the last distance, as long as
// they agree with them, then alone.
[[gnu::always_inline]] inline uint32_t DecodeMatchedLiteral(RangeDecoder& rc, uint16_t* probabilities,
                                                            uint32_t matchByte) {
  uint32_t symbol = 1;
  uint32_t agreeing = 0x100;  // 0x100 while the bits so far agree with the match byte's, then 0
  do {
    matchByte <<= 1;
    const uint32_t matchBit = matchByte & agreeing;
    const uint32_t bit = rc.BitWithoutBranch(probabilities[agreeing + matchBit + symbol]);
    symbol = (symbol << 1) | bit;
    agreeing &= bit ? matchBit : ~matchBit;
  } while (symbol < 0x100);
  return symbol;
}

}  // namespace

bool ReadLzmaProperties(uint8_t byte, LzmaProperties* properties) {
  if (byte >= 9 * 5 * 5) return false;
  const LzmaProperties read{byte % 9u, byte / 9u % 5u, byte / 45u};
  if (read.lc + read.lp > 4) return false;
  *properties = read;
  return true;
}

void LzmaDecoder::Reset() {
  state_ = 0;
  for (uint32_t& rep : reps_) rep = 0;
  const size_t used = kLiteral + (size_t{0x300} << (properties_.lc + properties_.lp));
  for (size_t i = 0; i < used; ++i) probabilities_[i] = kProbabilityStart;
}

struct LzmaDecoder::Cursor {
  RangeDecoder rc;
  size_t position;
};

// Decodes symbols from cursor.position to the chunk's end, `stop`, while a symbol starts no further
// than inputStop, before which the caller has put kMaxSymbolInput readable bytes.
int32_t LzmaDecoder::DecodeSymbols(Cursor& cursor, const LzmaWindow& window, size_t stop,
                                   const uint8_t* inputStop) {
  // Everything the loop touches lives in locals: the output's byte stores could alias any member.
  RangeDecoder rc = cursor.rc;
  uint8_t* out = window.output + cursor.position;
  uint8_t* const outStop = window.output + stop;
  const uint8_t* const dictionary = window.output + window.dictionaryStart;
  const size_t dictionarySize = window.dictionarySize;
  uint16_t* const p = probabilities_;
  const uint32_t posMask = (1u << properties_.pb) - 1;
  const uint32_t literalPosMask = (1u << properties_.lp) - 1;
  const uint32_t lc = properties_.lc;
  uint32_t state = state_;
  uint32_t rep0 = reps_[0], rep1 = reps_[1], rep2 = reps_[2], rep3 = reps_[3];
  int32_t error = CT_OK;

  while (out < outStop && rc.in <= inputStop) {
    const size_t position = static_cast<size_t>(out - dictionary);
    const uint32_t posState = static_cast<uint32_t>(position) & posMask;
    if (!rc.Bit(p[kIsMatch + state * 16 + posState])) {
      const uint32_t previous = position > 0 ? out[-1] : 0;
      uint16_t* const literal =
          p + kLiteral + 0x300 * (((static_cast<uint32_t>(position) & literalPosMask) << lc) + (previous >> (8 - lc)));
      const uint32_t symbol =
          state < kFirstStateAfterMatch ? rc.Tree(literal, 8) : DecodeMatchedLiteral(rc, literal, out[-1 - static_cast<ptrdiff_t>(rep0)]);
      *out++ = static_cast<uint8_t>(symbol);
      state = StateAfterLiteral(state);
      continue;
    }
    uint32_t length;
    if (!rc.Bit(p[kIsRep + state])) {
      length = DecodeLength(rc, p + kLength, posState);
      const uint32_t distance = DecodeDistance(rc, p, length);
      if (distance >= position || distance >= dictionarySize) {
        error = distance == kEndMarkerDistance ? CT_ERR_LZMA_END_MARKER : CT_ERR_LZMA_DISTANCE;
        break;
      }
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      rep0 = distance;
      state = StateAfterMatch(state);
    } else {
      // The repeated distances are all within the dictionary, the first four of a fresh model (0) once it
      // holds a byte.
      if (position == 0) {
        error = CT_ERR_LZMA_DISTANCE;
        break;
      }
      if (!rc.Bit(p[kIsRepG0 + state])) {
        if (!rc.Bit(p[kIsRep0Long + state * 16 + posState])) {
          state = StateAfterShortRep(state);
          *out = out[-1 - static_cast<ptrdiff_t>(rep0)];
          ++out;
          continue;
        }
      } else {
        uint32_t distance;
        if (!rc.Bit(p[kIsRepG1 + state])) {
          distance = rep1;
        } else {
          if (!rc.Bit(p[kIsRepG2 + state])) {
            distance = rep2;
          } else {
            distance = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = distance;
      }
      length = DecodeLength(rc, p + kRepLength, posState);
      state = StateAfterRep(state);
    }
    const size_t room = static_cast<size_t>(outStop - out);
    if (length > room) {
      error = CT_ERR_LZMA_MATCH_PAST_CHUNK;
      break;
    }
    if (room >= length + kCopySlack) {
      CopyMatchWords(out, rep0 + 1, length);
    } else {
      const uint8_t* from = out - rep0 - 1;
      for (uint32_t k = 0; k < length; ++k) out[k] = from[k];
    }
    out += length;
  }

  cursor.rc = rc;
  cursor.position = static_cast<size_t>(out - window.output);
  state_ = state;
  reps_[0] = rep0;
  reps_[1] = rep1;
  reps_[2] = rep2;
  reps_[3] = rep3;
  return error;
}

int32_t LzmaDecoder::DecodeChunk(const uint8_t* packed, size_t packedSize, const LzmaWindow& window, size_t position,
                                 size_t end) {
  // The range code starts with a byte 0, then the first code, four bytes high first.
  if (packedSize < 5) return CT_ERR_LZMA_PACKED_CUT;
  if (packed[0] != 0) return CT_ERR_LZMA_RANGE_START;
  const uint32_t code = static_cast<uint32_t>(packed[1]) << 24 | static_cast<uint32_t>(packed[2]) << 16 |
                        static_cast<uint32_t>(packed[3]) << 8 | packed[4];
  Cursor cursor{{0xFFFFFFFFu, code, packed + 5}, position};
  const uint8_t* inputEnd = packed + packedSize;

  // Far from the end of the packed bytes, symbols read them where they are.
  if (inputEnd - cursor.rc.in > kMaxSymbolInput) {
    if (const int32_t error = DecodeSymbols(cursor, window, end, inputEnd - kMaxSymbolInput)) return error;
  }
  // The last symbols read a copy of the last bytes followed by zeros: one that reads past the copy's
  // bytes has run out of range code.
  uint8_t tail[2 * kMaxSymbolInput] = {};
  if (cursor.position < end) {
    const size_t left = static_cast<size_t>(inputEnd - cursor.rc.in);
    std::memcpy(tail, cursor.rc.in, left);
    cursor.rc.in = tail;
    inputEnd = tail + left;
    if (const int32_t error = DecodeSymbols(cursor, window, end, inputEnd)) {
      return cursor.rc.in > inputEnd ? CT_ERR_LZMA_PACKED_CUT : error;
    }
    if (cursor.rc.in > inputEnd) return CT_ERR_LZMA_PACKED_CUT;
  }

  // The code ends where the writer flushed it: the last byte taken in, all of the chunk used, and 0 left.
  if (cursor.rc.range < kRangeTop) {
    if (cursor.rc.in == inputEnd) return CT_ERR_LZMA_PACKED_CUT;
    cursor.rc.code = (cursor.rc.code << 8) | *cursor.rc.in++;
  }
  if (cursor.rc.in != inputEnd) return CT_ERR_LZMA_PACKED_LEFT;
  if (cursor.rc.code != 0) return CT_ERR_LZMA_RANGE_END;
  return CT_OK;
}
