/*
 * Builds test inputs byte by byte: archive entries, archives, blocks, MSB-first bit strings and
 * prefix-coded stages. EntryBytes writes a 24-byte little-endian header (entry size, checkword,
 * mode, name length, info length, decoded size) followed by name, info and stored data. Each
 * header field is derived from the entry unless its optional override is set, and the checkword is
 * computed by ReferenceCheckword over the body. BitWriter serves both BitBytes and
 * EncodePrefixStage, whose coded bits go through PrefixStage to gain their header.
 */
#include "archive/testing/archive_builder.h"

#include <stdexcept>

namespace testing_archive {

namespace {

// Byte-wise appends: GCC 12 at -O3 mistakes vector::insert into a freshly built short vector for an
// overflow, and the fixtures are small enough for a plain loop.
template <typename Range>
void Append(Bytes& out, const Range& bytes) {
  for (uint8_t b : bytes) out.push_back(b);
}

// Least significant byte first, so 0x01020304 becomes 04 03 02 01.
void PutLittle32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Only bit 0 of a mode selects complementing, and each byte is inverted on its own, so text and
// data keep their lengths.
Bytes StoredText(const std::string& text, bool complemented) {
  Bytes bytes = ToBytes(text);
  if (complemented)
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
  return bytes;
}

// Packs bits most significant first into bytes appended as needed; unused low bits of the last
// byte stay 0.
class BitWriter {
 public:
  // Writes the low `count` bits of value, highest first. For example, Put(5, 3) on an empty writer
  // appends a zero byte and sets bits 1, 0, 1, giving 0xA0 with bits_ at 3.
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      // A new byte starts exactly when the bit count reaches a multiple of 8, including the very
      // first bit.
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
      ++bits_;
    }
  }
  size_t bits() const { return bits_; }
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
  // Total bits written; its remainder by 8 is the next bit's place in the last byte.
  size_t bits_ = 0;
};

}  // namespace

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

TestEntry PlainEntry(const std::string& name, const std::string& data, uint32_t mode, const std::string& info) {
  TestEntry entry;
  entry.name = name;
  entry.info = info;
  entry.mode = mode;
  entry.stored = StoredText(data, mode & 1);
  entry.decodedSize = static_cast<int32_t>(data.size());
  return entry;
}

// Weights each body byte by its position mod 16 plus one, adds the four header fields, and returns
// the complement, all with uint32 wraparound. The checkword itself and decodedSize are not summed.
// Example: body {2, 3} with entrySize 26 and zero mode and lengths gives 2*1 + 3*2 + 26 = 34,
// returned as ~34.
uint32_t ReferenceCheckword(int32_t entrySize, uint32_t mode, int32_t nameLength, int32_t infoLength,
                            const uint8_t* afterHeader, int32_t afterHeaderLength) {
  uint32_t sum = 0;
  for (int32_t p = 0; p < afterHeaderLength; ++p) sum += afterHeader[p] * static_cast<uint32_t>(p % 16 + 1);
  sum += static_cast<uint32_t>(entrySize) + mode + static_cast<uint32_t>(nameLength) +
         static_cast<uint32_t>(infoLength);
  return ~sum;
}

Bytes EntryBytes(const TestEntry& entry) {
  // storeTextsAsIs only keeps name and info plain; `stored` is appended unchanged either way.
  const bool complemented = (entry.mode & 1) && !entry.storeTextsAsIs;
  Bytes body = StoredText(entry.name, complemented);
  Append(body, StoredText(entry.info, complemented));
  Append(body, entry.stored);

  // The overrides also feed the checkword below, so a wrong size or length still gets a matching
  // checkword unless `checkword` is overridden as well.
  const int32_t entrySize = entry.entrySize.value_or(static_cast<int32_t>(24 + body.size()));
  const int32_t nameLength = entry.nameLength.value_or(static_cast<int32_t>(entry.name.size()));
  const int32_t infoLength = entry.infoLength.value_or(static_cast<int32_t>(entry.info.size()));
  const uint32_t checkword =
      entry.checkword.value_or(ReferenceCheckword(entrySize, entry.mode, nameLength, infoLength, body.data(),
                                                  static_cast<int32_t>(body.size())));
  Bytes out;
  PutLittle32(out, static_cast<uint32_t>(entrySize));
  PutLittle32(out, checkword);
  PutLittle32(out, entry.mode);
  PutLittle32(out, static_cast<uint32_t>(nameLength));
  PutLittle32(out, static_cast<uint32_t>(infoLength));
  PutLittle32(out, static_cast<uint32_t>(entry.decodedSize));
  Append(out, body);
  return out;
}

Bytes ArchiveBytes(const std::vector<TestEntry>& entries, int32_t firstEntry) {
  // At least the 4 offset bytes are kept. For the default 272 the first entry starts at byte 272
  // after 268 zeros; an offset below 4 still puts entries right after the offset bytes.
  Bytes out(static_cast<size_t>(firstEntry > 4 ? firstEntry : 4), 0);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(static_cast<uint32_t>(firstEntry) >> (8 * i));
  for (const TestEntry& entry : entries) Append(out, EntryBytes(entry));
  return out;
}

Bytes BlockBytes(uint8_t flag, std::initializer_list<uint8_t> escapes, const Bytes& stageData) {
  Bytes out{flag};
  Append(out, escapes);
  Append(out, stageData);
  return out;
}

// Blanks only space the digits; any other character throws. For example, "1 01" gives the single
// byte 0xA0.
Bytes BitBytes(const std::string& bits) {
  BitWriter writer;
  for (char c : bits) {
    if (c == '0' || c == '1') writer.Put(c == '1', 1);
    else if (c != ' ') throw std::invalid_argument("BitBytes takes 0, 1 and blanks");
  }
  return writer.bytes();
}

Bytes PrefixStage(int w0, int w1, int w2, const Bytes& table, const Bytes& coded) {
  // w0 takes the high nibble and w1 the low one of the first byte, w2 a byte of its own, and the
  // table length one byte.
  Bytes out{static_cast<uint8_t>(w0 << 4 | w1), static_cast<uint8_t>(w2), static_cast<uint8_t>(table.size())};
  Append(out, table);
  Append(out, coded);
  return out;
}

// Classes 0 to 3 hold 2^w0, 2^w1, 2^w2 and 256 consecutive table positions. A symbol at position p
// gets k zero bits, a 1, then p minus the class base in widths[k] bits. With widths 1, 2, 3,
// position 4 skips class 0 (positions 0 and 1) and falls in class 1 at offset 2: "01" then "10".
Bytes EncodePrefixStage(int w0, int w1, int w2, const Bytes& table, const Bytes& symbols) {
  const int widths[4] = {w0, w1, w2, 8};
  BitWriter writer;
  bool lastClosesAtByteEnd = false;
  for (uint8_t symbol : symbols) {
    int position = -1;
    // With duplicates in the table, the last matching position is used.
    for (size_t p = 0; p < table.size(); ++p)
      if (table[p] == symbol) position = static_cast<int>(p);
    if (position < 0) throw std::invalid_argument("symbol not in the table");
    int k = 0, base = 0;
    while (position >= base + (1 << widths[k])) {
      base += 1 << widths[k];
      if (++k == 4) throw std::invalid_argument("table position beyond the classes");
    }
    writer.Put(1, k + 1);  // k zero bits, then the closing 1
    // Rewritten for each symbol, so only the final symbol counts: true when its code has no offset
    // bits and its closing 1 filled the last bit of a byte.
    lastClosesAtByteEnd = widths[k] == 0 && writer.bits() % 8 == 0;
    writer.Put(static_cast<uint32_t>(position - base), widths[k]);
  }
  Bytes coded = writer.bytes();
  // A closing 1 in the very last bit yields nothing; a zero byte after it keeps the symbol.
  if (lastClosesAtByteEnd) coded.push_back(0);
  return PrefixStage(w0, w1, w2, table, coded);
}

}  // namespace testing_archive
