/*
 * Builds, once, the table of LZMA2 decoder cases: each Case holds a description, stored data,
 * decodedSize, the expected error code (CT_OK when valid) and, when valid, the expected output.
 * Streams come from Lzma2Writer, which lays out chunks from symbols. Invalid cases either spell
 * out short byte strings or write a sound stream and then damage it through stream(), at the
 * ChunkPlace the writer returned. The groups go from valid streams to header and chunk layout,
 * range-code framing, and symbols.
 */
#include "archive/testing/lzma2_cases.h"

#include <cstring>
#include <utility>

#include "archive/compress_error.h"
#include "archive/testing/lzma_stream_writer.h"
#include "archive/x86_filter.h"

namespace lzma2_cases {

namespace {

using lzma_writer::ChunkHeader;
using lzma_writer::ChunkPlace;
using lzma_writer::EndMarker;
using lzma_writer::Literal;
using lzma_writer::Literals;
using lzma_writer::Lzma2Writer;
using lzma_writer::Match;
using lzma_writer::Properties;
using lzma_writer::Rep;
using lzma_writer::ShortRep;
using lzma_writer::Symbol;

// The default dictionary byte for Valid and Invalid.
constexpr uint8_t kDictionary256KiB = 16;
// By DictionarySize, byte 0 stands for 4096 bytes, the smallest dictionary and the one the
// distance-limit cases test against.
constexpr uint8_t kDictionary4KiB = 0;

// Copies up to the terminating NUL, which is left out.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// Bytes that differ from their neighbours, so that a match at a wrong distance gives other bytes.
std::vector<Symbol> Varied(size_t count, uint32_t seed = 0) {
  std::vector<Symbol> symbols;
  for (size_t i = 0; i < count; ++i) symbols.push_back(Literal(static_cast<uint8_t>(i * 13 + (i >> 8) + seed)));
  return symbols;
}

// The left operand is taken by value, so chained sums append to one copy.
std::vector<Symbol> operator+(std::vector<Symbol> a, const std::vector<Symbol>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every kind of symbol: plain and matched literals, matches of each length coder and of distance slots
// 0 to 17, repeats of each of the four distances, short repeats.
std::vector<Symbol> EverySymbol() {
  // These symbols produce 664 bytes, so the Match(500, ...) and Match(520, ...) of the chunks
  // written after it reach back into this output.
  return Varied(40) + std::vector<Symbol>{Match(1, 2), Literal('x'), Match(3, 10), Match(17, 273), Literal('y'),
                                          Rep(0, 5), Match(40, 20), Rep(1, 3), Rep(2, 17), Rep(3, 100),
                                          ShortRep(), Literal(3), ShortRep(), Match(300, 9), Match(5, 18),
                                          Literal('z'), Match(100, 2), Literal('q'), Match(2, 4), Match(4, 6),
                                          Match(7, 7), Match(300, 130), Match(500, 11)};
}

// Matches at distances around each power of two up to 2^16, after 100000 varied literals in three chunks:
// every slot from 0 to 33, through the special trees, the direct bits and the align bits.
void WriteFarDistances(Lzma2Writer& writer) {
  // Reset 3 opens the dictionary and sets properties, and reset 0 continues it. All 100000
  // literals come before any match, so the farthest distance, 65536 + 32768, still reaches back
  // into output.
  writer.Lzma(3, Varied(30000, 1));
  writer.Lzma(0, Varied(30000, 2));
  std::vector<Symbol> symbols = Varied(40000, 3);
  for (uint32_t power = 1; power <= (1u << 16); power <<= 1)
    for (uint32_t distance : {power, power + 1, power + power / 2})
      symbols.push_back(Match(distance, 2 + power % 7));
  writer.Lzma(0, symbols);
}

Case Valid(std::string what, Lzma2Writer& writer, uint8_t dictionaryByte = kDictionary256KiB,
           uint8_t filter = 0) {
  // End appends the end marker, so every valid case is a complete stream.
  writer.End();
  Bytes output = writer.output();
  // With filter byte 1 the decoder undoes the x86 filter after LZMA2, so the expected bytes are
  // the writer's output put through the same decode direction.
  if (filter == 1) X86Filter(output.data(), output.size(), X86FilterDirection::kDecode);
  return {std::move(what), writer.StoredData(filter, dictionaryByte), static_cast<int32_t>(output.size()), CT_OK,
          std::move(output)};
}

// Invalid cases expect no output, only the error code.
Case Invalid(std::string what, Bytes stored, int32_t decodedSize, int32_t error) {
  return {std::move(what), std::move(stored), decodedSize, error, {}};
}

// The writer's stream, ended, with a decodedSize of its output's length unless told.
Case Invalid(std::string what, Lzma2Writer& writer, int32_t error, int32_t decodedSize = -1,
             uint8_t dictionaryByte = kDictionary256KiB) {
  // decodedSize -1 stands for the output's own length, so the only flaw is the one the case sets
  // up.
  writer.End();
  if (decodedSize < 0) decodedSize = static_cast<int32_t>(writer.output().size());
  return Invalid(std::move(what), writer.StoredData(0, dictionaryByte), decodedSize, error);
}

// A chunk's packed size field set anew, and the packed bytes made that long: cut, or with bytes added.
void SetPackedSize(Lzma2Writer& writer, const ChunkPlace& place, size_t size, uint8_t filler) {
  // LZMA2 keeps packed size minus 1 big-endian at header bytes 3 and 4; a size of 1 writes 00 00.
  // The payload is cut from its end or filled to match, before End appends the marker after it.
  Bytes& stream = writer.stream();
  stream[place.header + 3] = static_cast<uint8_t>((size - 1) >> 8);
  stream[place.header + 4] = static_cast<uint8_t>(size - 1);
  const auto payloadEnd = stream.begin() + static_cast<ptrdiff_t>(place.payload + place.payloadSize);
  if (size < place.payloadSize) {
    stream.erase(payloadEnd - static_cast<ptrdiff_t>(place.payloadSize - size), payloadEnd);
  } else {
    stream.insert(payloadEnd, size - place.payloadSize, filler);
  }
}

void AddValidCases(std::vector<Case>& cases) {
  // Each triple keeps lc + lp at most 4, and the fourth chunk's reset 2 switches every run to {2,
  // 2, 3}.
  for (const Properties properties : {Properties{3, 0, 2}, Properties{0, 4, 4}, Properties{4, 0, 0},
                                      Properties{1, 3, 1}, Properties{0, 0, 0}, Properties{2, 2, 3}}) {
    Lzma2Writer writer;
    writer.Lzma(3, EverySymbol(), properties);
    // Reset 0 keeps the state, so the model carries over from the first chunk.
    writer.Lzma(0, {Match(500, 30), Literal(1), Rep(2, 4)});
    writer.Lzma(1, Literals(Text("abc")) + std::vector<Symbol>{Match(3, 3)});
    writer.Lzma(2, {Literal(9), Match(520, 40)}, Properties{2, 2, 3});
    cases.push_back(Valid("every kind of symbol over four chunks, lc " + std::to_string(properties.lc) + " lp " +
                              std::to_string(properties.lp) + " pb " + std::to_string(properties.pb),
                          writer));
  }
  {
    Lzma2Writer writer;
    WriteFarDistances(writer);
    cases.push_back(Valid("distances of every slot to 33", writer));
  }
  {
    Lzma2Writer writer;
    // Only the end marker follows the header, so decodedSize is 0.
    cases.push_back(Valid("the end marker alone: no data", writer));
  }
  {
    Lzma2Writer writer;
    // The second argument is the dictionary reset: control byte 1 when true, 2 when false.
    writer.Uncompressed(Text("stored, "), true);
    writer.Uncompressed(Text("and more"), false);
    writer.Lzma(2, {Literal('!'), Match(8, 8)});
    cases.push_back(Valid("stored chunks, then new properties without a dictionary reset", writer));
  }
  {
    Lzma2Writer writer;
    // 65536 is the most a stored chunk's 16-bit size field (size minus 1) can hold; 1 byte is the
    // least.
    writer.Uncompressed(Bytes(65536, 's'), true);
    writer.Uncompressed({'t'}, false);
    cases.push_back(Valid("the longest stored chunk, and the shortest", writer));
  }
  {
    Lzma2Writer writer;
    writer.Lzma(3, Literals(Text("abcdabcd")) + std::vector<Symbol>{Match(4, 8)});
    writer.Uncompressed(Text("STORED"), false);
    writer.Lzma(0, {Literal('e'), Rep(0, 3), Literal('k'), ShortRep()});
    cases.push_back(Valid("the state, the distances and the positions go on over a stored chunk", writer));
  }
  {
    Lzma2Writer writer;
    writer.Lzma(3, Literals(Text("abcdabcd")) + std::vector<Symbol>{Match(4, 8)});
    writer.Uncompressed(Text("STORED"), false);
    writer.Lzma(1, {Literal('e'), Match(7, 3)});
    cases.push_back(Valid("a state reset after a stored chunk", writer));
  }
  {
    Lzma2Writer writer;
    writer.Lzma(3, Literals(Text("abc")));
    writer.Lzma(2, {Literal('d'), Match(4, 3)});
    cases.push_back(Valid("a match into the chunk before, without a dictionary reset", writer));
  }
  // Bytes 0 and 1 stand for 4096 and 6144; the 900 extra literals make the output longer than the
  // dictionary, so only the dictionary bounds the distance.
  for (const auto& [dictionaryByte, size] : {std::pair<uint8_t, uint32_t>{0, 4096}, {1, 6144}}) {
    Lzma2Writer writer;
    writer.Lzma(3, Varied(size + 900) + std::vector<Symbol>{Match(size, 2)});
    cases.push_back(Valid("a distance of exactly the dictionary size, " + std::to_string(size), writer, dictionaryByte));
  }
  {
    Lzma2Writer writer;
    writer.Uncompressed(Text("AAAA"), true);
    // The reset 3 clears the dictionary left by "AAAA", so the literal context for 'z' comes from
    // 0, not from 'A', and lc 4 makes that byte's high bits count.
    writer.Lzma(3, {Literal('z'), Literal('y')}, Properties{4, 0, 2});
    cases.push_back(Valid("after a dictionary reset the previous byte is 0 (lc 4)", writer));
  }
  {
    Lzma2Writer writer;
    writer.Uncompressed(Text("AAA"), true);
    // Reset 3 restarts positions at 'z'; the stored "Q" still advances them, so lp 2 and pb 2 see
    // positions counted on through it.
    writer.Lzma(3, {Literal('z'), Literal('y'), Literal('x'), Match(2, 5), Literal(1)}, Properties{0, 2, 2});
    writer.Uncompressed(Text("Q"), false);
    writer.Lzma(0, {Literal('w'), Match(4, 5), Literal(2)});
    cases.push_back(Valid("positions count from the dictionary reset, and on over stored chunks (lp 2, pb 2)", writer));
  }
  {
    Lzma2Writer writer;
    // The repeat distances of a fresh model all refer to the byte just written, so after 'a' each
    // repeat copies it.
    writer.Lzma(3, {Literal('a'), Rep(1, 2), Rep(3, 3), ShortRep()});
    cases.push_back(Valid("repeats of a fresh model's distances once the dictionary holds a byte", writer));
  }
  {
    Lzma2Writer writer;
    Bytes code;
    // Sixty-four 6-byte groups of 0x90, then 0xE8 with a 32-bit little-endian operand: the pattern
    // the x86 filter rewrites.
    for (int i = 0; i < 64; ++i) code.insert(code.end(), {0x90, 0xE8, static_cast<uint8_t>(i), 0x01, 0x00, 0x00});
    writer.Lzma(3, Literals(code));
    cases.push_back(Valid("the x86 filter undone over the output", writer, kDictionary256KiB, 1));
  }
  {
    Lzma2Writer writer;
    writer.Lzma(3, EverySymbol());
    // Byte 40 stands for UINT32_MAX, and the decoder has to accept it without needing that much.
    cases.push_back(Valid("the largest dictionary byte, 40", writer, 40));
  }
}

void AddHeaderAndChunkCases(std::vector<Case>& cases) {
  // Fewer than the two header bytes, filter and dictionary.
  cases.push_back(Invalid("no header bytes", {}, 0, CT_ERR_LZMA2_HEADER_CUT));
  cases.push_back(Invalid("the filter byte alone", {0}, 0, CT_ERR_LZMA2_HEADER_CUT));
  cases.push_back(Invalid("filter byte 2", {2, 16, 0}, 0, CT_ERR_LZMA2_FILTER));
  cases.push_back(Invalid("filter byte 0xFF", {0xFF, 16, 0}, 0, CT_ERR_LZMA2_FILTER));
  cases.push_back(Invalid("dictionary byte 41", {0, 41, 0}, 0, CT_ERR_LZMA2_DICTIONARY));
  // {0, 16, 0} is the header and the end marker, valid apart from the size.
  cases.push_back(Invalid("a negative decodedSize", {0, 16, 0}, -1, CT_ERR_LZMA2_BAD_SIZE));
  cases.push_back(Invalid("the header bytes alone: no end marker", {0, 16}, 0, CT_ERR_LZMA2_NO_END));
  // Control bytes 0x03 to 0x7F are neither the end marker, a stored chunk nor an LZMA chunk.
  for (uint8_t control : {0x03, 0x10, 0x7F}) {
    Lzma2Writer writer;
    writer.Lzma(3, Literals(Text("abc")));
    writer.stream().push_back(control);
    cases.push_back(Invalid("control byte " + std::to_string(control), writer, CT_ERR_LZMA2_CONTROL));
  }
  // Control 0x01 needs two size bytes and gets one.
  cases.push_back(Invalid("a stored chunk's size cut short", {0, 16, 0x01, 0x00}, 1, CT_ERR_LZMA2_CHUNK_HEADER_CUT));
  // Control 0xE0 needs four size bytes and a properties byte. Here unpacked size 00 02 (3 bytes)
  // is followed by half the packed size.
  cases.push_back(Invalid("an LZMA chunk's sizes cut short", {0, 16, 0xE0, 0x00, 0x02, 0x00}, 3,
                          CT_ERR_LZMA2_CHUNK_HEADER_CUT));
  // All four size bytes are present, packed size 00 05, but the properties byte is missing.
  cases.push_back(Invalid("an LZMA chunk's properties byte cut off", {0, 16, 0xE0, 0x00, 0x02, 0x00, 0x05}, 3,
                          CT_ERR_LZMA2_CHUNK_HEADER_CUT));
  // Size 00 03 means 4 bytes, and only 3 follow.
  cases.push_back(Invalid("a stored chunk's bytes cut short", {0, 16, 0x01, 0x00, 0x03, 'a', 'b', 'c'}, 4,
                          CT_ERR_LZMA2_CHUNK_DATA_CUT));
  {
    Lzma2Writer writer;
    writer.Lzma(3, Varied(100));
    // Drops the last packed byte; no End, so the data stops inside the chunk.
    writer.stream().pop_back();
    cases.push_back(Invalid("an LZMA chunk's packed bytes cut short", writer.StoredData(), 100,
                            CT_ERR_LZMA2_CHUNK_DATA_CUT));
  }
  {
    Lzma2Writer writer;
    writer.Uncompressed(Text("abc"), false);
    cases.push_back(Invalid("a first stored chunk that keeps the dictionary", writer, CT_ERR_LZMA2_NO_DICTIONARY_RESET));
  }
  for (int reset : {0, 1, 2}) {
    Lzma2Writer writer;
    writer.Lzma(reset, Literals(Text("abc")));
    cases.push_back(Invalid("a first LZMA chunk with reset " + std::to_string(reset) + ", not the dictionary's", writer,
                            CT_ERR_LZMA2_NO_DICTIONARY_RESET));
  }
  // The stored chunk reset the dictionary, but no LZMA chunk has set properties yet, so reset 0 or
  // 1 leaves the LZMA chunk without them.
  for (int reset : {0, 1}) {
    Lzma2Writer writer;
    writer.Uncompressed(Text("abc"), true);
    writer.Lzma(reset, Literals(Text("de")));
    cases.push_back(Invalid("reset " + std::to_string(reset) + " in the first LZMA chunk: no properties", writer,
                            CT_ERR_LZMA2_NO_PROPERTIES));
  }
  {
    Lzma2Writer writer;
    writer.Lzma(3, Literals(Text("abc")));
    writer.Uncompressed(Text("abc"), true);
    writer.Lzma(1, Literals(Text("de")));
    cases.push_back(Invalid("a dictionary reset by a stored chunk asks for new properties", writer,
                            CT_ERR_LZMA2_NO_PROPERTIES));
  }
  // The largest valid byte is (4*5 + 4)*9 + 8 = 224, so 225 and 0xFF are out of range.
  for (uint8_t byte : {225, 0xFF}) {
    Lzma2Writer writer;
    ChunkHeader header;
    header.properties = byte;
    writer.Lzma(3, Literals(Text("abc")), Properties{}, header);
    cases.push_back(Invalid("properties byte " + std::to_string(byte), writer, CT_ERR_LZMA2_PROPERTIES));
  }
  // Each properties byte is valid on its own; only LZMA2's rule that lc + lp must not exceed 4
  // rejects them.
  for (const Properties properties : {Properties{4, 1, 0}, Properties{1, 4, 2}, Properties{8, 0, 0}}) {
    Lzma2Writer writer;
    writer.Lzma(3, Literals(Text("abc")), properties);
    cases.push_back(Invalid("lc " + std::to_string(properties.lc) + " lp " + std::to_string(properties.lp) +
                                ": lc + lp above 4",
                            writer, CT_ERR_LZMA2_PROPERTIES));
  }
  {
    Lzma2Writer writer;
    writer.Uncompressed(Text("abcd"), true);
    // Four stored bytes against decodedSize 3.
    cases.push_back(Invalid("a stored chunk past decodedSize", writer, CT_ERR_LZMA2_OUTPUT_FULL, 3));
  }
  {
    Lzma2Writer writer;
    writer.Lzma(3, Varied(10));
    writer.Lzma(0, Varied(10));
    // Two chunks of 10 bytes against decodedSize 19, so the second chunk overflows.
    cases.push_back(Invalid("an LZMA chunk past decodedSize", writer, CT_ERR_LZMA2_OUTPUT_FULL, 19));
  }
  {
    Lzma2Writer writer;
    writer.Lzma(3, Literals(Text("abc")));
    // Written without End, so the data stops after the chunk.
    cases.push_back(Invalid("the data ends after a chunk, without the end marker", writer.StoredData(), 3,
                            CT_ERR_LZMA2_NO_END));
  }
  {
    Lzma2Writer writer;
    writer.Lzma(3, Literals(Text("abc")));
    cases.push_back(Invalid("the end marker before decodedSize", writer, CT_ERR_LZMA2_END_EARLY, 4));
  }
  cases.push_back(Invalid("the end marker alone, decodedSize 1", {0, 16, 0}, 1, CT_ERR_LZMA2_END_EARLY));
  // Both a zero byte, which would read as a second marker, and a 1 must be refused.
  for (uint8_t extra : {0x00, 0x01}) {
    Lzma2Writer writer;
    writer.Lzma(3, Literals(Text("abc")));
    writer.End();
    Bytes stored = writer.StoredData();
    stored.push_back(extra);
    cases.push_back(Invalid("a byte " + std::to_string(extra) + " after the end marker", stored, 3,
                            CT_ERR_LZMA2_TRAILING));
  }
}

void AddRangeCodeCases(std::vector<Case>& cases) {
  // A range code's first byte must be 0.
  for (uint8_t first : {0x01, 0x80}) {
    Lzma2Writer writer;
    const ChunkPlace place = writer.Lzma(3, Literals(Text("abcdef")));
    writer.stream()[place.payload] = first;
    cases.push_back(Invalid("a range code starting with " + std::to_string(first), writer, CT_ERR_LZMA_RANGE_START));
  }
  // Packed sizes of 1 and 4 are shorter than the five bytes that start a range code.
  for (size_t size : {1, 4}) {
    Lzma2Writer writer;
    const ChunkPlace place = writer.Lzma(3, Literals(Text("abcdef")));
    SetPackedSize(writer, place, size, 0);
    cases.push_back(Invalid("a packed size of " + std::to_string(size) + ": no room for the range code's start",
                            writer, CT_ERR_LZMA_PACKED_CUT));
  }
  // From a short chunk to a long one, the range code must not read past its packed size.
  for (const size_t symbols : {8, 100, 5000}) {
    Lzma2Writer writer;
    const ChunkPlace place = writer.Lzma(3, Varied(symbols));
    SetPackedSize(writer, place, place.payloadSize - 1, 0);
    cases.push_back(Invalid("a packed size one short, " + std::to_string(symbols) + " literals", writer,
                            CT_ERR_LZMA_PACKED_CUT));
  }
  // The extra byte is one the range code never consumes, whatever its value.
  for (const uint8_t filler : {0x00, 0x55}) {
    Lzma2Writer writer;
    const ChunkPlace place = writer.Lzma(3, Varied(100));
    SetPackedSize(writer, place, place.payloadSize + 1, filler);
    cases.push_back(Invalid("a packed size one over, the byte " + std::to_string(filler), writer,
                            CT_ERR_LZMA_PACKED_LEFT));
  }
  {
    Lzma2Writer writer;
    ChunkHeader header;
    header.unpackedSize = 5;
    // The header claims 5 bytes, so the decoder keeps decoding past the 3 literals and runs out of
    // packed bytes.
    writer.Lzma(3, Literals(Text("abc")), Properties{}, header);
    cases.push_back(Invalid("an unpacked size above what the symbols give", writer, CT_ERR_LZMA_PACKED_CUT, 5));
  }
  for (size_t back = 1; back <= 5; ++back) {
    Lzma2Writer writer;
    const ChunkPlace place = writer.Lzma(3, Literals(Text("abcdefgh")));
    // Each flip alters one of the last five bytes, which carry the range code's final state.
    writer.stream()[place.payload + place.payloadSize - back] ^= 1;
    cases.push_back(Invalid("flush byte " + std::to_string(back) + " from the end changed", writer,
                            CT_ERR_LZMA_RANGE_END));
  }
}

void AddSymbolCases(std::vector<Case>& cases) {
  {
    Lzma2Writer writer;
    // Three bytes of output cannot supply distance 4.
    writer.Lzma(3, Literals(Text("abc")) + std::vector<Symbol>{Match(4, 2)});
    cases.push_back(Invalid("a distance beyond the output", writer, CT_ERR_LZMA_DISTANCE));
  }
  for (const auto& [dictionaryByte, size] : {std::pair<uint8_t, uint32_t>{kDictionary4KiB, 4096}, {1, 6144}}) {
    Lzma2Writer writer;
    // The output is long enough for size + 1, so only the dictionary size rules the match out.
    writer.Lzma(3, Varied(size + 900) + std::vector<Symbol>{Match(size + 1, 2)});
    cases.push_back(Invalid("a distance one beyond the dictionary size, " + std::to_string(size), writer,
                            CT_ERR_LZMA_DISTANCE, -1, dictionaryByte));
  }
  {
    Lzma2Writer writer;
    writer.Lzma(3, Literals(Text("abc")));
    // The second chunk's reset 3 leaves only 'd' in the dictionary, so distance 2 reaches across
    // the reset.
    writer.Lzma(3, {Literal('d'), Match(2, 2)});
    cases.push_back(Invalid("a distance back over a dictionary reset", writer, CT_ERR_LZMA_DISTANCE));
  }
  {
    Lzma2Writer writer;
    writer.Uncompressed(Text("abc"), true);
    // Reset 3 empties the dictionary again, so the repeat has nothing to copy.
    writer.Lzma(3, {Rep(0, 2)});
    cases.push_back(Invalid("a repeat with the dictionary just reset", writer, CT_ERR_LZMA_DISTANCE));
  }
  for (const Symbol& first : {Rep(0, 2), Rep(2, 3), ShortRep()}) {
    Lzma2Writer writer;
    writer.Lzma(3, {first, Literal('a')});
    cases.push_back(Invalid(std::string(first.kind == Symbol::kShortRep ? "a short repeat" : "a repeat") +
                                " with nothing in the dictionary",
                            writer, CT_ERR_LZMA_DISTANCE));
  }
  // The chunk says it goes on past the marker; else its last byte comes before the marker is read.
  for (const size_t before : {2, 400}) {
    Lzma2Writer writer;
    ChunkHeader header;
    // Two bytes more than the literals, so the marker arrives while the chunk still owes output.
    header.unpackedSize = static_cast<uint32_t>(before + 2);
    writer.Lzma(3, Varied(before) + std::vector<Symbol>{EndMarker()}, Properties{}, header);
    cases.push_back(Invalid("an end marker inside a chunk, after " + std::to_string(before) + " bytes", writer,
                            CT_ERR_LZMA_END_MARKER, static_cast<int32_t>(before + 2)));
  }
  {
    Lzma2Writer writer;
    // The default unpacked size of 5 ends the chunk before the marker, so its range-code bytes
    // stay unread.
    writer.Lzma(3, Varied(5) + std::vector<Symbol>{EndMarker()});
    cases.push_back(Invalid("an end marker after a chunk's last byte: range code left over", writer,
                            CT_ERR_LZMA_PACKED_LEFT, 5));
  }
  for (uint32_t declared : {5, 9}) {
    Lzma2Writer writer;
    ChunkHeader header;
    header.unpackedSize = declared;
    // The chunk produces 4 + 6 = 10 bytes against a declared 5 or 9; the "xy" chunk that follows
    // makes decodedSize declared + 2.
    writer.Lzma(3, Literals(Text("abcd")) + std::vector<Symbol>{Match(4, 6)}, Properties{}, header);
    writer.Lzma(0, Literals(Text("xy")));
    cases.push_back(Invalid("a match running " + std::to_string(10 - declared) + " past its chunk", writer,
                            CT_ERR_LZMA_MATCH_PAST_CHUNK, static_cast<int32_t>(declared) + 2));
  }
  {
    Lzma2Writer writer;
    ChunkHeader header;
    header.unpackedSize = 500;
    // 400 + 273 = 673 bytes against a declared 500: 173 past the chunk.
    writer.Lzma(3, Varied(400) + std::vector<Symbol>{Match(300, 273)}, Properties{}, header);
    cases.push_back(Invalid("a long match running past its chunk", writer, CT_ERR_LZMA_MATCH_PAST_CHUNK, 500));
  }
}

}  // namespace

const std::vector<Case>& Cases() {
  // Built on the first call, with C++ function-local static initialisation, in a fixed group
  // order.
  static const std::vector<Case> cases = [] {
    std::vector<Case> all;
    AddValidCases(all);
    AddHeaderAndChunkCases(all);
    AddRangeCodeCases(all);
    AddSymbolCases(all);
    return all;
  }();
  return cases;
}

}  // namespace lzma2_cases
