#include "encoder/prefix_encoder.h"

#include <algorithm>

#include "archive/block_format.h"

namespace {

// The byte values in use, most frequent first (the lower value first on a tie).
struct SymbolTable {
  std::vector<uint8_t> table;
  int position[256] = {};

  explicit SymbolTable(const ByteCounts& counts) {
    for (int b = 0; b < 256; ++b)
      if (counts[b] != 0) table.push_back(static_cast<uint8_t>(b));
    std::stable_sort(table.begin(), table.end(), [&](uint8_t a, uint8_t b) { return counts[a] > counts[b]; });
    if (table.empty()) table.push_back(0);  // the count byte cannot say 0 entries
    for (size_t p = 0; p < table.size(); ++p) position[table[p]] = static_cast<int>(p);
  }
};

// The byte values in use and how often each occurs, in table order: frequencies[p] is the sum for the
// first p entries, so that a class's share of the codes costs two look-ups.
struct TableCounts {
  SymbolTable symbols;
  std::vector<uint64_t> frequencies;
  int lastPosition;  // of the input's last byte, -1 for no input

  TableCounts(std::span<const uint8_t> input, const ByteCounts& counts)
      : symbols(counts), frequencies(symbols.table.size() + 1, 0) {
    for (size_t p = 0; p < symbols.table.size(); ++p) frequencies[p + 1] = frequencies[p] + counts[symbols.table[p]];
    lastPosition = input.empty() ? -1 : symbols.position[input.back()];
  }

  // The whole output of the stage with these widths: header, table and codes.
  size_t EncodedSize(const int w[4]) const {
    const int count = static_cast<int>(symbols.table.size());
    uint64_t bits = 0;
    int lastWidth = 0;
    for (int k = 0, base = 0; k < kPrefixClassCount && base < count; ++k) {
      const int end = std::min(count, base + (1 << w[k]));
      bits += (frequencies[end] - frequencies[base]) * static_cast<uint64_t>(k + 1 + w[k]);
      if (lastPosition >= base && lastPosition < end) lastWidth = w[k];
      base = end;
    }
    uint64_t bytes = (bits + 7) / 8;
    if (lastPosition >= 0 && lastWidth == 0 && bits % 8 == 0) ++bytes;
    return kPrefixHeaderBytes + symbols.table.size() + static_cast<size_t>(bytes);
  }
};

std::vector<uint8_t> WriteCodes(std::span<const uint8_t> input, const SymbolTable& symbols, const int w[4],
                                size_t size) {
  const int count = static_cast<int>(symbols.table.size());
  // The buffer is zeroed: the padding bits of the last byte, and the zero byte after a lone closing 1
  // that ends the data, are already in place.
  std::vector<uint8_t> out(size, 0);
  out[0] = static_cast<uint8_t>(w[0] << 4 | w[1]);
  out[1] = static_cast<uint8_t>(w[2]);
  out[2] = static_cast<uint8_t>(count);  // 256 is written as 0
  std::copy(symbols.table.begin(), symbols.table.end(), out.begin() + kPrefixHeaderBytes);

  // Each byte's code, k zero bits, the closing 1 and the index, right-aligned: at most 4 + 8 bits.
  uint32_t code[256] = {};
  int length[256] = {};
  for (int p = 0, k = 0, base = 0; p < count; ++p) {
    while (p >= base + (1 << w[k])) base += 1 << w[k++];
    const uint8_t symbol = symbols.table[p];
    code[symbol] = (1u << w[k]) | static_cast<uint32_t>(p - base);
    length[symbol] = k + 1 + w[k];
  }
  uint8_t* o = out.data() + kPrefixHeaderBytes + count;
  uint64_t pending = 0;  // its low `bits` bits are still to be written, most significant first
  int bits = 0;
  for (uint8_t byte : input) {
    pending = pending << length[byte] | code[byte];
    bits += length[byte];
    if (bits >= 32) {
      bits -= 32;
      const uint32_t word = static_cast<uint32_t>(pending >> bits);
      o[0] = static_cast<uint8_t>(word >> 24);
      o[1] = static_cast<uint8_t>(word >> 16);
      o[2] = static_cast<uint8_t>(word >> 8);
      o[3] = static_cast<uint8_t>(word);
      o += 4;
    }
  }
  for (; bits >= 8; bits -= 8) *o++ = static_cast<uint8_t>(pending >> (bits - 8));
  if (bits > 0) *o = static_cast<uint8_t>(pending << (8 - bits));
  return out;
}

}  // namespace

PrefixPlan::PrefixPlan(std::span<const uint8_t> input, const ByteCounts& counts) : input_(input), counts_(counts) {
  const TableCounts table(input, counts_);
  size_ = SIZE_MAX;
  for (int w0 = 0; w0 <= kPrefixMaxWidth; ++w0)
    for (int w1 = 0; w1 <= kPrefixMaxWidth; ++w1)
      for (int w2 = 0; w2 <= kPrefixMaxWidth; ++w2) {
        const int w[4] = {w0, w1, w2, kPrefixFixedWidth};
        if (const size_t size = table.EncodedSize(w); size < size_) {
          size_ = size;
          std::copy(w, w + 4, widths_);
        }
      }
}

std::vector<uint8_t> PrefixPlan::Encode() const { return WriteCodes(input_, SymbolTable(counts_), widths_, size_); }

std::vector<uint8_t> EncodePrefix(std::span<const uint8_t> input) { return PrefixPlan(input).Encode(); }

std::vector<uint8_t> EncodePrefixWith(std::span<const uint8_t> input, int w0, int w1, int w2) {
  const TableCounts table(input, CountBytes(input));
  const int widths[4] = {w0, w1, w2, kPrefixFixedWidth};
  return WriteCodes(input, table.symbols, widths, table.EncodedSize(widths));
}
