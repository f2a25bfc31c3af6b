#include "archive/prefix_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "archive/compress_error.h"

namespace {

// A fast table entry describes the whole codes at the start of a 12-bit window: their total length in
// bits (bits 0 to 5, so that the bit buffer can be shifted by the entry itself), how many there are
// (6 to 7, up to three), and the symbols in order (8 to 31, the first lowest). When there are none,
// bits 8 to 15 hold why: the window starts with four 0 bits, or with a code that selects a table
// position of 256 or more.
constexpr uint32_t kLengthMask = 63;
constexpr int kCountShift = 6;
constexpr int kSymbolShift = 8;
constexpr int kMaxSymbolsPerEntry = 3;
// Data this long is decoded by two chains side by side (see DecodeHalves).
constexpr int32_t kHalvesThreshold = 16384;

// The fast path loads and stores whole words: it is written for the little-endian machines that run
// the launcher and its tools.
static_assert(std::endian::native == std::endian::little, "the prefix decoder's fast path assumes little-endian");

// The bit buffer is a machine word: on a 32-bit machine a 64-bit one takes several instructions per shift.
using BitWord = PrefixDecoder::BitWord;
constexpr int kWordBits = sizeof(BitWord) * 8;
// A refill leaves at least this many bits, enough for this many lookups of up to 12 bits each.
constexpr int kRefilledBits = kWordBits - 8;
constexpr int kGroupLookups = kRefilledBits / 12;

// A word of bytes as one number, the first byte most significant: one load and a byte swap.
inline BitWord LoadBigEndianWord(const uint8_t* p) {
  BitWord word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (sizeof word == 8) {
    return static_cast<BitWord>(__builtin_bswap64(word));
  } else {
    return static_cast<BitWord>(__builtin_bswap32(static_cast<uint32_t>(word)));
  }
}

inline int SymbolCount(uint32_t entry) { return static_cast<int>(entry >> kCountShift & 3); }

}  // namespace

PrefixDecoder::PrefixDecoder(const uint8_t* input, int32_t inputLength) {
  if (inputLength < kPrefixHeaderBytes) {
    dataLength_ = inputLength - kPrefixHeaderBytes;
    return;
  }
  width_[0] = input[0] >> 4;
  width_[1] = input[0] & 0x0F;
  width_[2] = input[1];
  width_[3] = kPrefixFixedWidth;
  for (int k = 0; k < kPrefixClassCount; ++k) {
    if (width_[k] > kPrefixMaxWidth) {
      headerError_ = CT_ERR_WIDTH;
      return;
    }
    mask_[k] = static_cast<uint8_t>((1u << width_[k]) - 1);
  }
  const int32_t count = input[2] == 0 ? 256 : input[2];
  const int32_t headerLength = kPrefixHeaderBytes + count;
  const int32_t available = inputLength - kPrefixHeaderBytes;
  for (int32_t p = 0; p < count && p < available; ++p) table_[p] = input[kPrefixHeaderBytes + p];
  dataLength_ = inputLength - headerLength;
  if (dataLength_ >= 0) data_ = input + headerLength;
  if (dataLength_ >= kFastTableThreshold) BuildFastTable();
}

void PrefixDecoder::BuildFastTable() {
  for (uint32_t window = 0; window < (1u << kFastBits); ++window) {
    uint32_t symbols = 0;
    int used = 0;  // bits of the window taken by whole codes
    int count = 0;
    uint32_t error = 0;
    while (count < kMaxSymbolsPerEntry) {
      int k = 0;
      uint32_t base = 0;
      while (k < kPrefixClassCount && used + k < kFastBits && ((window >> (kFastBits - 1 - used - k)) & 1) == 0)
        base += 1u << width_[k++];
      if (k == kPrefixClassCount) {
        if (count == 0) error = CT_ERR_CLASS;
        break;
      }
      const int length = k + 1 + width_[k];
      if (used + length > kFastBits) break;  // the code does not end inside the window
      const uint32_t position = base + ((window >> (kFastBits - used - length)) & mask_[k]);
      if (position >= 256) {
        if (count == 0) error = CT_ERR_TABLE_POSITION;
        break;
      }
      symbols |= static_cast<uint32_t>(table_[position]) << (8 * count);
      used += length;
      ++count;
    }
    fastTable_[window] = count == 0 ? error << kSymbolShift
                                    : static_cast<uint32_t>(used) | static_cast<uint32_t>(count) << kCountShift |
                                          symbols << kSymbolShift;
  }
  fast_ = true;
}

PrefixDecoder::Chain PrefixDecoder::ChainAt(int64_t position) const {
  Chain chain;
  const int bit = static_cast<int>(position & 7);
  chain.next = static_cast<int32_t>(position >> 3) + 1;
  chain.bits = static_cast<BitWord>(data_[chain.next - 1]) << (kRefilledBits + bit);
  chain.available = 8 - bit;
  return chain;
}

// Without a branch on the count: load a word, keep what fits. A byte loaded in part is loaded again
// whole next time, into the same bit positions. Needs a word of data from `next`; leaves at least
// kRefilledBits bits (adding whole bytes to a count below the word's bits is OR-ing that many bits).
void PrefixDecoder::Refill(Chain& chain) const {
  chain.bits |= LoadBigEndianWord(data_ + chain.next) >> chain.available;
  chain.next += (kWordBits - 1 - chain.available) >> 3;
  chain.available |= kRefilledBits;
}

uint32_t PrefixDecoder::LookUp(Chain& chain) const {
  const uint32_t entry = fastTable_[chain.bits >> (kWordBits - kFastBits)];
  chain.bits <<= entry & kLengthMask;
  chain.available -= static_cast<int>(entry & kLengthMask);
  return entry;
}

// How many times a refill and a group of lookups may follow one another without a check: each refill
// stays inside the data, no window starts after lastStart, and the output has room for the word stores.
// A group's codes take at most 12 bits and give at most 3 symbols each, and each lookup stores 4 bytes.
int32_t PrefixDecoder::SafeGroups(const Chain& chain, int64_t lastStart, int32_t count, int32_t capacity) const {
  constexpr int kGroupBits = kGroupLookups * kFastBits;
  constexpr int kGroupSymbols = kGroupLookups * 3;
  const int64_t start = chain.Position();
  const int64_t inputBits = int64_t{dataLength_} * 8 - 2 * kWordBits + 1 - start;
  const int64_t windowBits = lastStart - (kGroupLookups - 1) * kFastBits - start;
  const int64_t outputRoom = int64_t{capacity} - (kGroupSymbols + 1) - count;
  if (inputBits < 0 || windowBits < 0 || outputRoom < 0) return 0;
  const int64_t fewest = std::min(std::min(inputBits, windowBits) / kGroupBits, outputRoom / kGroupSymbols);
  return static_cast<int32_t>(std::min<int64_t>(fewest + 1, INT32_MAX));
}

int32_t PrefixDecoder::GroupLookups(Chain& chain, uint8_t* output, int32_t* count) const {
  Refill(chain);
  uint8_t* out = output + *count;
  uint32_t entry = 0;
  for (int lookup = 0; lookup < kGroupLookups; ++lookup) {
    // One store of the entry's symbols; only those it holds count. An entry without symbols takes no
    // bits, so every lookup after it meets it again: checking the last one is enough (what the others
    // stored lies past the output).
    entry = LookUp(chain);
    const uint32_t symbols = entry >> kSymbolShift;
    std::memcpy(out, &symbols, 4);
    out += SymbolCount(entry);
  }
  *count = static_cast<int32_t>(out - output);
  return SymbolCount(entry) == 0 ? static_cast<int32_t>(entry >> kSymbolShift) : CT_OK;
}

// One code only, for the places where every code's start matters: the table gives its symbol, the
// class prefix its length. Needs a window that the table may decode and 12 bits in the chain.
int32_t PrefixDecoder::OneCode(Chain& chain, uint8_t* symbol) const {
  const uint32_t entry = fastTable_[chain.bits >> (kWordBits - kFastBits)];
  if (SymbolCount(entry) == 0) return static_cast<int32_t>(entry >> kSymbolShift);
  // A window with a whole code in it starts with at most three 0 bits (the mask only says so).
  const int zeros = std::countl_zero(chain.bits) & 3;
  const int length = zeros + 1 + width_[zeros];
  chain.bits <<= length;
  chain.available -= length;
  *symbol = static_cast<uint8_t>(entry >> kSymbolShift);
  return CT_OK;
}

// A code start at or after `from` that the data's own codes meet: one of the 12 bits from `from` on
// starts a code of the data (none is longer), and decoding from any bit soon falls in step with the
// codes. So the parses from those 12 bits are followed, the one furthest behind taking the next code
// and parses that land on one start becoming one, until a single start is left. A parse that meets an
// error is dropped: if it was the data's own, the data has an error before that start, which the chain
// that decodes from the beginning meets first. False when no single start is found soon enough.
bool PrefixDecoder::CommonStart(int64_t from, int64_t lastStart, int64_t* start) const {
  constexpr int kMaxSteps = 1024;
  int64_t starts[kFastBits];
  int parses = kFastBits;
  for (int k = 0; k < kFastBits; ++k) starts[k] = from + k;
  for (int step = 0; step < kMaxSteps && parses > 1; ++step) {
    int behind = 0;
    for (int k = 1; k < parses; ++k)
      if (starts[k] < starts[behind]) behind = k;
    if (starts[behind] > lastStart || (starts[behind] >> 3) + 9 > dataLength_) return false;
    Chain chain = ChainAt(starts[behind]);
    Refill(chain);
    uint8_t symbol;
    bool drop = OneCode(chain, &symbol) != CT_OK;
    for (int k = 0; k < parses && !drop; ++k) drop = k != behind && starts[k] == chain.Position();
    if (drop) {
      starts[behind] = starts[--parses];
    } else {
      starts[behind] = chain.Position();
    }
  }
  *start = starts[0];
  return parses == 1;
}

// Each lookup waits on the one before it, so two chains run side by side: the first from where the
// decoding stands, the second from a code start halfway through the data (see CommonStart). The first
// stops there and the second's symbols follow its own. The first chain's errors come first; the
// second's count only if the first reached its start, and after any output overflow before them.
int32_t PrefixDecoder::DecodeHalves(Chain& chain, uint8_t* output, int32_t capacity, int32_t* written,
                                    uint8_t* scratch, int32_t scratchCapacity, int64_t lastStart) const {
  int64_t middle;
  if (!CommonStart((chain.Position() / 8 + dataLength_) / 2 * 8, lastStart, &middle)) return CT_OK;
  // The chains and counts in locals: through a reference, every symbol store (a byte store may alias
  // anything) would put a store and a reload on the chain.
  Chain first = chain;
  Chain second = ChainAt(middle);
  int32_t count = *written;
  int32_t secondCount = 0;
  int32_t secondError = CT_OK;
  // The first chain's four codes end by the middle; the second runs to the end.
  const int64_t firstLastStart = middle - kFastBits;
  for (int32_t groups; secondError == CT_OK &&
                       (groups = std::min(SafeGroups(first, firstLastStart, count, capacity),
                                          SafeGroups(second, lastStart, secondCount, scratchCapacity))) > 0;) {
    for (; groups > 0 && secondError == CT_OK; --groups) {
      if (const int32_t error = GroupLookups(first, output, &count)) return error;
      secondError = GroupLookups(second, scratch, &secondCount);
    }
  }
  for (int32_t groups; (groups = SafeGroups(first, firstLastStart, count, capacity)) > 0;)
    for (; groups > 0; --groups)
      if (const int32_t error = GroupLookups(first, output, &count)) return error;
  for (int32_t groups; secondError == CT_OK && (groups = SafeGroups(second, lastStart, secondCount, scratchCapacity)) > 0;)
    for (; groups > 0 && secondError == CT_OK; --groups) secondError = GroupLookups(second, scratch, &secondCount);

  // The first chain one code at a time up to the middle.
  while (first.Position() < middle && first.next + 8 <= dataLength_ && first.Position() <= lastStart) {
    Refill(first);
    uint8_t symbol = 0;
    if (const int32_t error = OneCode(first, &symbol)) return error;
    if (count >= capacity) return CT_ERR_OUTPUT_FULL;
    output[count++] = symbol;
  }
  *written = count;
  chain = first;
  if (first.Position() != middle) return CT_OK;  // not a code start after all: the first goes on alone
  const int64_t total = int64_t{count} + secondCount;
  if (total > capacity) return CT_ERR_OUTPUT_FULL;
  if (secondError) return secondError;
  std::memcpy(output + count, scratch, static_cast<size_t>(secondCount));
  *written = static_cast<int32_t>(total);
  chain = second;
  return CT_OK;
}

int32_t PrefixDecoder::DecodeFast(uint8_t* output, int32_t capacity, int32_t* written, uint8_t* scratch,
                                  int32_t scratchCapacity) {
  // With two more bytes after the one where a window starts, no code inside the window can meet the
  // end of the data, so the end rules cannot apply and the table gives what the exact walk would.
  const int64_t lastStart = (int64_t{dataLength_} - 3) * 8 + 7;
  Chain chain = ChainAt(int64_t{bytePosition_} * 8 + bitPosition_);
  int32_t count = *written;
  if (scratch && scratchCapacity >= capacity && scratchCapacity >= kHalvesThreshold &&
      dataLength_ - bytePosition_ >= kHalvesThreshold)
    if (const int32_t error = DecodeHalves(chain, output, capacity, &count, scratch, scratchCapacity, lastStart))
      return error;
  for (int32_t groups; (groups = SafeGroups(chain, lastStart, count, capacity)) > 0;)
    for (; groups > 0; --groups)
      if (const int32_t error = GroupLookups(chain, output, &count)) return error;
  // One lookup at a time up to the last window the table may decode, each bound checked.
  while (chain.Position() <= lastStart) {
    while (chain.available <= kRefilledBits && chain.next < dataLength_) {
      chain.bits |= static_cast<BitWord>(data_[chain.next++]) << (kRefilledBits - chain.available);
      chain.available += 8;
    }
    const uint32_t entry = LookUp(chain);
    const int symbols = SymbolCount(entry);
    if (symbols == 0) return static_cast<int32_t>(entry >> kSymbolShift);
    if (symbols > capacity - count) return CT_ERR_OUTPUT_FULL;
    for (int i = 0; i < symbols; ++i) output[count + i] = static_cast<uint8_t>(entry >> (kSymbolShift + 8 * i));
    count += symbols;
  }
  bytePosition_ = static_cast<int32_t>(chain.Position() >> 3);
  bitPosition_ = static_cast<int>(chain.Position() & 7);
  *written = count;
  return CT_OK;
}

int32_t PrefixDecoder::DecodeAll(uint8_t* output, int32_t capacity, int32_t* written, uint8_t* scratch,
                                 int32_t scratchCapacity) {
  if (headerError_) return headerError_;
  if (fast_ && bytePosition_ + 3 <= dataLength_)
    if (const int32_t error = DecodeFast(output, capacity, written, scratch, scratchCapacity)) return error;
  for (;;) {
    int32_t symbol;
    if (const int32_t error = NextSymbolExact(&symbol)) return error;
    if (symbol < 0) return CT_OK;
    if (*written >= capacity) return CT_ERR_OUTPUT_FULL;
    output[(*written)++] = static_cast<uint8_t>(symbol);
  }
}

int32_t PrefixDecoder::NextSymbolExact(int32_t* symbol) {
  *symbol = -1;
  if (bytePosition_ > dataLength_) return CT_ERR_START_BEYOND;
  if (bytePosition_ == dataLength_) return CT_OK;

  // The class prefix, bit by bit: each 0 moves on to the next class.
  int k = 0;
  uint32_t base = 0;
  for (;;) {
    const int bit = (data_[bytePosition_] >> (7 - bitPosition_)) & 1;
    if (bit == 0) {
      base += 1u << width_[k];
      if (++k == kPrefixClassCount) {
        // Zero bits that fill up the last byte end the data; anywhere else they are an error.
        if (bytePosition_ + 1 >= dataLength_) return CT_OK;
        return CT_ERR_CLASS;
      }
    }
    if (++bitPosition_ == 8) {
      bitPosition_ = 0;
      // Even the closing 1 of a prefix yields nothing when it is the very last bit of the data.
      if (++bytePosition_ == dataLength_) return CT_OK;
    }
    if (bit == 1) break;
  }

  // The index, in one step from at most two bytes.
  const int width = width_[k];
  uint32_t index = 0;
  if (bitPosition_ + width <= 8) {
    index = (data_[bytePosition_] >> (8 - bitPosition_ - width)) & mask_[k];
    bitPosition_ += width;
    if (bitPosition_ == 8) {
      bitPosition_ = 0;
      ++bytePosition_;
    }
  } else {
    if (bytePosition_ + 1 >= dataLength_) return CT_ERR_INDEX_BEYOND;
    const int fromNext = bitPosition_ + width - 8;
    const uint32_t high = (static_cast<uint32_t>(data_[bytePosition_]) << fromNext) & 0xFF;
    index = (high | (data_[bytePosition_ + 1] >> (8 - fromNext))) & mask_[k];
    bitPosition_ = fromNext;
    ++bytePosition_;
  }

  const uint32_t position = base + index;
  if (position >= 256) return CT_ERR_TABLE_POSITION;
  *symbol = table_[position];
  return CT_OK;
}

int32_t DecodePrefix(const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t capacity, int32_t* written,
                     uint8_t* scratch, int32_t scratchCapacity) {
  PrefixDecoder decoder(input, inputLength);
  *written = 0;
  return decoder.DecodeAll(output, capacity, written, scratch, scratchCapacity);
}
