// LZMA2 streams made symbol by symbol, for the decoder's tests: literals, matches, repeated matches and
// short repeats at exactly the distances and lengths a test names, in chunks of exactly the kinds and
// resets it names, with every header field open to change. No search: a writer of chosen symbols, with a
// model of its own (range coder, probabilities, states) kept across chunks as a reader keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lzma_writer {

using Bytes = std::vector<uint8_t>;

struct Symbol {
  enum Kind { kLiteral, kMatch, kRep, kShortRep, kEndMarker } kind;
  uint32_t value = 0;   // the literal; a match's distance (1: the byte before); a repeat's index (0 to 3)
  uint32_t length = 0;  // of a match or a repeat: 2 to 273
};

Symbol Literal(uint8_t byte);
Symbol Match(uint32_t distance, uint32_t length);
Symbol Rep(uint32_t index, uint32_t length);
Symbol ShortRep();
Symbol EndMarker();  // a match at distance 2^32, which the format reads as the end of the data
std::vector<Symbol> Literals(const Bytes& bytes);

struct Properties {
  uint32_t lc = 3, lp = 0, pb = 2;
  uint8_t Byte() const { return static_cast<uint8_t>((pb * 5 + lp) * 9 + lc); }
};

// What a chunk's header says, when a test wants it to say something else than the truth.
struct ChunkHeader {
  std::optional<uint8_t> control;
  std::optional<uint32_t> unpackedSize;
  std::optional<uint32_t> packedSize;
  std::optional<uint8_t> properties;
};

// Where a chunk went in the stream.
struct ChunkPlace {
  size_t header;   // offset of its control byte
  size_t payload;  // offset of its data (the range code, or the uncompressed bytes)
  size_t payloadSize;
};

class Lzma2Writer {
 public:
  Lzma2Writer();

  // An uncompressed chunk (control 1 with the dictionary reset, else 2).
  ChunkPlace Uncompressed(const Bytes& data, bool resetDictionary, const ChunkHeader& header = {});

  // An LZMA chunk of `symbols`. reset 0: the state goes on; 1: the state is reset; 2: with new properties;
  // 3: with the dictionary reset too. The range code ends with the usual five flush bytes.
  ChunkPlace Lzma(int reset, const std::vector<Symbol>& symbols, const Properties& properties = {},
                  const ChunkHeader& header = {});

  void End() { stream_.push_back(0x00); }

  Bytes& stream() { return stream_; }
  const Bytes& stream() const { return stream_; }
  // What the symbols give; bytes a match takes from before the dictionary's start read as 0.
  const Bytes& output() const { return output_; }

  // The stream preceded by a filter byte and a dictionary byte: an entry's stored data.
  Bytes StoredData(uint8_t filter = 0, uint8_t dictionaryByte = 16) const;

 private:
  void ResetState();
  void EncodeSymbol(const Symbol& symbol);
  void EncodeLiteral(uint8_t byte);
  void EncodeLength(std::vector<uint16_t>& coder, uint32_t length, uint32_t posState);
  void EncodeDistance(uint32_t distance, uint32_t length);
  void Put(uint8_t byte) { output_.push_back(byte); }
  uint8_t Back(uint32_t distance) const;  // the byte `distance` back from the end of the output

  Bytes stream_;
  Bytes output_;
  size_t dictionaryStart_ = 0;
  Properties properties_;
  uint32_t state_ = 0;
  uint32_t reps_[4] = {0, 0, 0, 0};  // distances minus one, as the format keeps them

  // The probabilities, one vector per kind of decision.
  std::vector<uint16_t> isMatch_, isRep_, isRepG0_, isRepG1_, isRepG2_, isRep0Long_, literal_, slot_, special_,
      align_, length_, repLength_;

  class RangeEncoder;
  RangeEncoder* encoder_ = nullptr;  // while a chunk is written
};

}  // namespace lzma_writer
