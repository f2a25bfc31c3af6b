/*
 * Encodes bytes with a prefix code whose classes have index widths w0, w1, w2 and
 * kPrefixFixedWidth: a symbol in class k is written as k zero bits, a closing 1, then its index
 * within the class in w[k] bits, highest bit first. SymbolTable ranks the byte values by
 * frequency. EncodePrefix tries every w0, w1 and w2 from 0 to kPrefixMaxWidth with PlanFor, which
 * predicts the coded size from prefix sums, and hands the smallest to Encode; EncodePrefixWith
 * takes the widths given.
 */
#include "packer/prefix_encoder.h"

#include <algorithm>
#include <numeric>

#include "archive/block_format.h"
#include "packer/byte_stats.h"

namespace {

struct Widths {
  // w[k] is the index width of class k, which holds 1 << w[k] table positions.
  int w[kPrefixClassCount];
};

struct Plan {
  Widths widths;
  uint64_t bytes;  // coded data only
};

// The coded size of `count` symbols whose frequencies, table order, are summed in `prefixSums`.
Plan PlanFor(const Widths& widths, const std::vector<uint64_t>& prefixSums, int symbols, int lastPosition) {
  uint64_t bits = 0;
  int base = 0;
  int lastWidth = 0;
  // Class k covers positions base to end, each costing k + 1 prefix bits and w[k] index bits; with
  // w0 = 1, w1 = 2, positions 0-1 cost 2 bits and 2-5 cost 4.
  for (int k = 0; k < kPrefixClassCount && base < symbols; ++k) {
    const int end = std::min(symbols, base + (1 << widths.w[k]));
    bits += (prefixSums[end] - prefixSums[base]) * static_cast<uint64_t>(k + 1 + widths.w[k]);
    if (lastPosition >= base && lastPosition < end) lastWidth = widths.w[k];
    base = end;
  }
  uint64_t bytes = (bits + 7) / 8;
  // Counts the zero byte Encode appends when the last symbol has no index bits and ends on a byte
  // boundary, so the plan matches the output size.
  if (lastPosition >= 0 && lastWidth == 0 && bits % 8 == 0) ++bytes;
  return {widths, bytes};
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Writes the low `count` bits of value, highest first, into each byte from its top bit; a fresh
  // zero byte starts whenever the last one is full.
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used_ == 0) out_.push_back(0);
      if ((value >> i) & 1) out_.back() |= static_cast<uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) & 7;
    }
  }
  bool AtByteEnd() const { return used_ == 0; }

 private:
  std::vector<uint8_t>& out_;
  int used_ = 0;  // bits used in the last byte
};

// The byte values in use, most frequent first (the lower value first on a tie), and their frequencies.
struct SymbolTable {
  ByteCounts counts;
  std::vector<uint8_t> table;
  // Rank of each byte value in table; values absent from the input stay 0 and are never looked up.
  int position[256] = {};

  explicit SymbolTable(std::span<const uint8_t> input) : counts(CountBytes(input)) {
    for (int b = 0; b < 256; ++b)
      if (counts[b] != 0) table.push_back(static_cast<uint8_t>(b));
    // stable_sort keeps equal counts in ascending value order.
    std::stable_sort(table.begin(), table.end(), [&](uint8_t a, uint8_t b) { return counts[a] > counts[b]; });
    if (table.empty()) table.push_back(0);  // the count byte cannot say 0 entries
    for (size_t p = 0; p < table.size(); ++p) position[table[p]] = static_cast<int>(p);
  }
};

std::vector<uint8_t> Encode(std::span<const uint8_t> input, const SymbolTable& symbols, const int w[4]) {
  const int count = static_cast<int>(symbols.table.size());
  std::vector<uint8_t> out;
  out.reserve(kPrefixHeaderBytes + symbols.table.size() + input.size());
  // Only three widths are stored; both callers pass kPrefixFixedWidth as the fourth.
  out.push_back(static_cast<uint8_t>(w[0] << 4 | w[1]));
  out.push_back(static_cast<uint8_t>(w[2]));
  out.push_back(static_cast<uint8_t>(count));  // 256 is written as 0
  for (uint8_t symbol : symbols.table) out.push_back(symbol);

  int classOf[256];
  int indexOf[256];
  // Gives each position its class and index: p moves to the next class once it passes base + (1 <<
  // w[k]); with w0 = 1, position 3 is class 1, index 1.
  for (int p = 0, k = 0, base = 0; p < count; ++p) {
    while (p >= base + (1 << w[k])) base += 1 << w[k++];
    classOf[p] = k;
    indexOf[p] = p - base;
  }
  BitWriter writer(out);
  bool lastIsLoneClosingBit = false;
  for (uint8_t byte : input) {
    const int p = symbols.position[byte];
    const int k = classOf[p];
    writer.Put(1, k + 1);  // k zero bits, then the closing 1
    // Recomputed per symbol, so only the last one counts: set when no index bits follow a closing
    // bit that filled its byte.
    lastIsLoneClosingBit = w[k] == 0 && writer.AtByteEnd();
    writer.Put(static_cast<uint32_t>(indexOf[p]), w[k]);
  }
  if (lastIsLoneClosingBit) out.push_back(0);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePrefix(std::span<const uint8_t> input) {
  const SymbolTable symbols(input);
  const int count = static_cast<int>(symbols.table.size());
  std::vector<uint64_t> prefixSums(count + 1, 0);
  for (int p = 0; p < count; ++p) prefixSums[p + 1] = prefixSums[p] + symbols.counts[symbols.table[p]];
  // Lets PlanFor count the trailing byte; -1 for empty input counts none.
  const int lastPosition = input.empty() ? -1 : symbols.position[input.back()];

  // Starts above every plan so the first replaces it; later plans win only when strictly smaller,
  // so ties keep the earliest widths tried.
  Plan best{{{0, 0, 0, kPrefixFixedWidth}}, UINT64_MAX};
  for (int w0 = 0; w0 <= kPrefixMaxWidth; ++w0)
    for (int w1 = 0; w1 <= kPrefixMaxWidth; ++w1)
      for (int w2 = 0; w2 <= kPrefixMaxWidth; ++w2) {
        const Plan plan = PlanFor({{w0, w1, w2, kPrefixFixedWidth}}, prefixSums, count, lastPosition);
        if (plan.bytes < best.bytes) best = plan;
      }
  return Encode(input, symbols, best.widths.w);
}

std::vector<uint8_t> EncodePrefixWith(std::span<const uint8_t> input, int w0, int w1, int w2) {
  const int widths[4] = {w0, w1, w2, kPrefixFixedWidth};
  return Encode(input, SymbolTable(input), widths);
}
