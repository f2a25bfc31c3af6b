/*
 * Encodes chosen LZMA symbols into LZMA2 chunks with its own range encoder and probability model.
 * Lzma applies the requested reset and passes each symbol to EncodeSymbol, which writes the
 * decision bits and updates state_ and reps_. Every decoded byte is appended to output_, so later
 * literal contexts and match bytes read the same history a decoder would. Uncompressed appends raw
 * bytes to the stream and to output_ without touching the model. This is how the LZMA state
 * carries on across a stored chunk. encoder_ points at a chunk's encoder only during its Lzma
 * call.
 */
#include "archive/testing/lzma_stream_writer.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace lzma_writer {

Symbol Literal(uint8_t byte) { return {Symbol::kLiteral, byte, 1}; }
Symbol Match(uint32_t distance, uint32_t length) { return {Symbol::kMatch, distance, length}; }
Symbol Rep(uint32_t index, uint32_t length) { return {Symbol::kRep, index, length}; }
Symbol ShortRep() { return {Symbol::kShortRep, 0, 1}; }
Symbol EndMarker() { return {Symbol::kEndMarker, 0, 2}; }

std::vector<Symbol> Literals(const Bytes& bytes) {
  std::vector<Symbol> symbols;
  for (uint8_t b : bytes) symbols.push_back(Literal(b));
  return symbols;
}

// The range encoder: low carries into the bytes already written through the cache (the last byte kept
// back, and the 0xFF bytes after it that a carry would turn to 0x00).
class Lzma2Writer::RangeEncoder {
 public:
  // Probabilities are out of 2048 and start at 1024. A 0 keeps the lower `bound` part of the range
  // and moves the probability 1/32 of the way toward 2048. For example, 1024 becomes 1024 + 32 =
  // 1056. A 1 takes the upper part and moves the probability 1/32 toward 0.
  void Bit(uint16_t& probability, uint32_t bit) {
    const uint32_t bound = (range_ >> 11) * probability;
    if (bit == 0) {
      range_ = bound;
      probability = static_cast<uint16_t>(probability + ((2048 - probability) >> 5));
    } else {
      low_ += bound;
      range_ -= bound;
      probability = static_cast<uint16_t>(probability - (probability >> 5));
    }
    Normalize();
  }

  // These are fixed half-and-half bits, most significant first, with no probability: the range
  // halves and a 1 takes the upper half.
  void Direct(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      range_ >>= 1;
      if ((value >> i) & 1) low_ += range_;
      Normalize();
    }
  }

  // Five shifts push out the cached byte, any pending 0xFF bytes and the four remaining bytes of
  // low.
  Bytes Finish() {
    for (int i = 0; i < 5; ++i) ShiftLow();
    return out_;
  }

 private:
  // Keeps range at or above 2^24. Each shift by 8 sends the top byte of low through ShiftLow.
  void Normalize() {
    while (range_ < (1u << 24)) {
      range_ <<= 8;
      ShiftLow();
    }
  }

  // A byte may go out only once no later carry can change it. That is the case when low's top byte
  // is below 0xFF or a carry has already reached bit 32. The cached byte then goes out with the
  // carry added, and each pending 0xFF goes out as 0xFF + carry, which is 0x00 on a carry.
  // Otherwise the top byte is 0xFF and only lengthens the pending run.
  void ShiftLow() {
    if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
      const uint8_t carry = static_cast<uint8_t>(low_ >> 32);
      uint8_t pending = cache_;
      do {
        out_.push_back(static_cast<uint8_t>(pending + carry));
        pending = 0xFF;
      } while (--cacheSize_ != 0);
      cache_ = static_cast<uint8_t>(low_ >> 24);
    }
    ++cacheSize_;
    // Drops the top byte and the carry just paid out, then moves bits 0 to 23 up.
    low_ = (low_ & 0x00FFFFFFu) << 8;
  }

  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint8_t cache_ = 0;
  // The cached byte plus the 0xFF bytes waiting behind it.
  uint64_t cacheSize_ = 1;
  Bytes out_;
};

namespace {

// Offsets in a length coder: two choices, 16 low and 16 middle trees of 8, and the high tree of 256.
constexpr size_t kLengthChoice2 = 1;
constexpr size_t kLengthLow = 2;
// Tree nodes count from 1, so slot 0 of each 8-slot tree stays unused. This puts the low trees at
// 2, the middle at 130 and the high at 258, for 514 entries in all.
constexpr size_t kLengthMid = kLengthLow + 16 * 8;
constexpr size_t kLengthHigh = kLengthMid + 16 * 8;
constexpr size_t kLengthCoderSize = kLengthHigh + 256;

}  // namespace

Lzma2Writer::Lzma2Writer() { ResetState(); }

// Puts state_, reps_ and every probability back to the start of a chunk with a state reset.
// literal_ is sized from properties_, so new properties must be set before this runs.
void Lzma2Writer::ResetState() {
  state_ = 0;
  std::fill(std::begin(reps_), std::end(reps_), 0u);
  for (auto* probabilities : {&isMatch_, &isRep_, &isRepG0_, &isRepG1_, &isRepG2_, &isRep0Long_, &literal_, &slot_,
                              &special_, &align_, &length_, &repLength_})
    probabilities->clear();
  isMatch_.assign(12 * 16, 1024);
  isRep_.assign(12, 1024);
  isRepG0_.assign(12, 1024);
  isRepG1_.assign(12, 1024);
  isRepG2_.assign(12, 1024);
  isRep0Long_.assign(12 * 16, 1024);
  // There are 0x300 probabilities per literal context and 2^(lc+lp) contexts. With lc 3 and lp 0
  // that is 8 * 768 = 6144.
  literal_.assign(size_t{0x300} << (properties_.lc + properties_.lp), 1024);
  slot_.assign(4 * 64, 1024);
  // Holds the reverse trees of slots 4 to 13. The last tree, for slot 13, starts at 96 - 13 - 1 =
  // 82 and uses nodes up to 31, so the highest index is 113.
  special_.assign(114, 1024);
  align_.assign(16, 1024);
  length_.assign(kLengthCoderSize, 1024);
  repLength_.assign(kLengthCoderSize, 1024);
}

uint8_t Lzma2Writer::Back(uint32_t distance) const {
  // A distance reaching before dictionaryStart_ reads as 0 instead of throwing, so such a match
  // still produces output bytes.
  if (distance == 0 || distance > output_.size() - dictionaryStart_) return 0;  // 0: after an end marker
  return output_[output_.size() - distance];
}

// A dictionary reset moves dictionaryStart_ to the end of output_, so later positions and
// reachable distances count from there. The header is the control byte, then size minus one in two
// big-endian bytes: 256 bytes give 0x00 0xFF. The payload therefore starts 3 bytes after the
// header.
ChunkPlace Lzma2Writer::Uncompressed(const Bytes& data, bool resetDictionary, const ChunkHeader& header) {
  if (resetDictionary) dictionaryStart_ = output_.size();
  const uint32_t size = header.unpackedSize.value_or(static_cast<uint32_t>(data.size()));
  // Checks the size the header will carry, so an override outside 1 to 65536 throws even when the
  // data would fit.
  if (size < 1 || size > (1u << 16)) throw std::length_error("a stored chunk holds 1 to 65536 bytes");
  ChunkPlace place{stream_.size(), stream_.size() + 3, data.size()};
  stream_.push_back(header.control.value_or(resetDictionary ? 0x01 : 0x02));
  stream_.push_back(static_cast<uint8_t>((size - 1) >> 8));
  stream_.push_back(static_cast<uint8_t>(size - 1));
  stream_.insert(stream_.end(), data.begin(), data.end());
  output_.insert(output_.end(), data.begin(), data.end());
  return place;
}

ChunkPlace Lzma2Writer::Lzma(int reset, const std::vector<Symbol>& symbols, const Properties& properties,
                             const ChunkHeader& header) {
  // The reset levels nest, and properties are replaced before ResetState so that literal_ is sized
  // for the new lc and lp.
  if (reset >= 3) dictionaryStart_ = output_.size();
  if (reset >= 2) properties_ = properties;
  if (reset >= 1) ResetState();
  const size_t start = output_.size();
  RangeEncoder encoder;
  // Points at a local encoder and is cleared before that encoder goes out of scope.
  encoder_ = &encoder;
  for (const Symbol& symbol : symbols) EncodeSymbol(symbol);
  encoder_ = nullptr;
  const Bytes packed = encoder.Finish();

  const uint32_t unpacked = header.unpackedSize.value_or(static_cast<uint32_t>(output_.size() - start));
  const uint32_t packedSize = header.packedSize.value_or(static_cast<uint32_t>(packed.size()));
  // The override is checked as well, so a false size must still fit the header's fields.
  if (unpacked < 1 || unpacked > (1u << 21) || packedSize < 1 || packedSize > (1u << 16))
    throw std::length_error("an LZMA chunk's sizes must fit its header: split the symbols into more chunks");
  ChunkPlace place{stream_.size(), 0, packed.size()};
  // Sets 0x80 for LZMA, the reset level in bits 5 and 6, and bits 16 to 20 of the unpacked size
  // minus one. For example, reset 3 with 100000 bytes gives 99999 = 0x1869F, so the control byte
  // is 0xE1, followed by 0x86 0x9F.
  stream_.push_back(header.control.value_or(static_cast<uint8_t>(0x80 | reset << 5 | ((unpacked - 1) >> 16 & 0x1F))));
  for (uint32_t field : {unpacked - 1, packedSize - 1}) {
    stream_.push_back(static_cast<uint8_t>(field >> 8));
    stream_.push_back(static_cast<uint8_t>(field));
  }
  if (reset >= 2) stream_.push_back(header.properties.value_or(properties.Byte()));
  // The header is 5 bytes, or 6 when a properties byte follows it.
  place.payload = stream_.size();
  stream_.insert(stream_.end(), packed.begin(), packed.end());
  return place;
}

Bytes Lzma2Writer::StoredData(uint8_t filter, uint8_t dictionaryByte) const {
  // Sized first: GCC 12's -O3 takes an insert after a two-byte list for a copy past its end.
  Bytes stored(2 + stream_.size());
  stored[0] = filter;
  stored[1] = dictionaryByte;
  std::copy(stream_.begin(), stream_.end(), stored.begin() + 2);
  return stored;
}

void Lzma2Writer::EncodeSymbol(const Symbol& symbol) {
  // The position is counted from the dictionary's start and masked to pb bits: pb 2 uses the
  // position mod 4.
  const uint32_t posState = static_cast<uint32_t>(output_.size() - dictionaryStart_) & ((1u << properties_.pb) - 1);
  uint16_t& isMatch = isMatch_[state_ * 16 + posState];
  if (symbol.kind == Symbol::kLiteral) {
    encoder_->Bit(isMatch, 0);
    EncodeLiteral(static_cast<uint8_t>(symbol.value));
    // States 0 to 3 go to 0, states 4 to 9 drop by 3, and states 10 and 11 drop by 6.
    state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
    return;
  }
  encoder_->Bit(isMatch, 1);
  if (symbol.kind == Symbol::kMatch || symbol.kind == Symbol::kEndMarker) {
    encoder_->Bit(isRep_[state_], 0);
    EncodeLength(length_, symbol.length, posState);
    // The end marker's 0xFFFFFFFF has bit width 32, so it takes slot 63 with every footer bit set.
    const uint32_t distance = symbol.kind == Symbol::kEndMarker ? 0xFFFFFFFFu : symbol.value - 1;
    EncodeDistance(distance, symbol.length);
    // Every distance moves one place down; the fourth falls off.
    std::copy_backward(reps_, reps_ + 3, reps_ + 4);
    reps_[0] = distance;
    state_ = state_ < 7 ? 7 : 10;
    // The end marker yields no bytes.
    if (symbol.kind == Symbol::kEndMarker) return;
  } else {
    encoder_->Bit(isRep_[state_], 1);
    if (symbol.kind == Symbol::kShortRep) {
      encoder_->Bit(isRepG0_[state_], 0);
      encoder_->Bit(isRep0Long_[state_ * 16 + posState], 0);
      state_ = state_ < 7 ? 9 : 11;
      Put(Back(reps_[0] + 1));
      return;
    }
    const uint32_t index = symbol.value;
    // rep0 is written as G0 0 then Rep0Long 1. rep1 is G0 1, G1 0. rep2 is G0 1, G1 1, G2 0. rep3
    // is G0 1, G1 1, G2 1.
    encoder_->Bit(isRepG0_[state_], index != 0);
    if (index == 0) {
      encoder_->Bit(isRep0Long_[state_ * 16 + posState], 1);
    } else {
      encoder_->Bit(isRepG1_[state_], index != 1);
      if (index != 1) encoder_->Bit(isRepG2_[state_], index != 2);
    }
    const uint32_t distance = reps_[index];
    // The used distance moves to the front: with index 2, {a,b,c,d} becomes {c,a,b,d}.
    std::copy_backward(reps_, reps_ + index, reps_ + index + 1);
    reps_[0] = distance;
    EncodeLength(repLength_, symbol.length, posState);
    state_ = state_ < 7 ? 8 : 11;
  }
  // Copies one byte at a time, so a distance shorter than the length repeats bytes just written.
  // After 'x', distance 1 with length 4 adds 'xxxx'.
  for (uint32_t k = 0; k < symbol.length; ++k) Put(Back(reps_[0] + 1));
}

void Lzma2Writer::EncodeLiteral(uint8_t byte) {
  const size_t position = output_.size() - dictionaryStart_;
  // Right after a dictionary reset the previous byte counts as 0, even though output_ still holds
  // earlier bytes.
  const uint32_t previous = position > 0 ? output_.back() : 0;
  // The context is the low lp bits of the position followed by the top lc bits of the previous
  // byte. With lc 3, lp 0 and a previous byte of 0xC5, the context is 0xC5 >> 5 = 6.
  const size_t context = ((position & ((1u << properties_.lp) - 1)) << properties_.lc) + (previous >> (8 - properties_.lc));
  uint16_t* probabilities = &literal_[0x300 * context];
  uint32_t tree = 1;
  // After a match or a repeat, the bits are coded against the byte at rep0 until the first bit
  // that differs. From then on the plain tree is used.
  bool matched = state_ >= 7;
  const uint32_t matchByte = matched ? Back(reps_[0] + 1) : 0;
  for (int i = 7; i >= 0; --i) {
    const uint32_t bit = (byte >> i) & 1;
    if (matched) {
      const uint32_t matchBit = (matchByte >> i) & 1;
      encoder_->Bit(probabilities[((1 + matchBit) << 8) + tree], bit);
      matched = matchBit == bit;
    } else {
      encoder_->Bit(probabilities[tree], bit);
    }
    tree = tree * 2 + bit;
  }
  Put(byte);
}

// Lengths 2 to 9 use a low tree chosen by posState, 10 to 17 a middle one, and 18 to 273 the
// shared high tree. For example, length 20 gives value 18, so both choices are 1 and the high tree
// gets 2.
void Lzma2Writer::EncodeLength(std::vector<uint16_t>& coder, uint32_t length, uint32_t posState) {
  const uint32_t value = length - 2;
  auto tree = [&](size_t offset, uint32_t v, int bits) {
    uint32_t node = 1;
    for (int i = bits - 1; i >= 0; --i) {
      const uint32_t bit = (v >> i) & 1;
      encoder_->Bit(coder[offset + node], bit);
      node = node * 2 + bit;
    }
  };
  encoder_->Bit(coder[0], value >= 8);
  if (value < 8) return tree(kLengthLow + posState * 8, value, 3);
  encoder_->Bit(coder[kLengthChoice2], value >= 16);
  if (value < 16) return tree(kLengthMid + posState * 8, value - 8, 3);
  tree(kLengthHigh, value - 16, 8);
}

void Lzma2Writer::EncodeDistance(uint32_t distance, uint32_t length) {
  // Lengths 2, 3, 4 and 5 or more each pick their own 64-entry slot tree.
  const uint32_t lengthState = std::min<uint32_t>(length - 2, 3);
  uint32_t slot = distance;
  if (distance >= 4) {
    const int top = std::bit_width(distance) - 1;
    // The slot is twice the top bit's position plus the bit below it. Distance 100 is 1100100, so
    // the slot is 13, footerBits is 5, the base is 96 and the reduced value is 4.
    slot = 2 * static_cast<uint32_t>(top) + ((distance >> (top - 1)) & 1);
  }
  uint32_t node = 1;
  for (int i = 5; i >= 0; --i) {
    const uint32_t bit = (slot >> i) & 1;
    encoder_->Bit(slot_[lengthState * 64 + node], bit);
    node = node * 2 + bit;
  }
  // Slots 0 to 3 are the distance itself, with no footer.
  if (slot < 4) return;
  const int footerBits = static_cast<int>(slot >> 1) - 1;
  const uint32_t base = (2 | (slot & 1)) << footerBits;
  const uint32_t reduced = distance - base;
  // Lowest bit first; the tree's nodes count from 1, so node m is at offset + m.
  auto reverseTree = [&](std::vector<uint16_t>& probabilities, int64_t offset, uint32_t v, int bits) {
    uint32_t m = 1;
    for (int i = 0; i < bits; ++i) {
      const uint32_t bit = (v >> i) & 1;
      encoder_->Bit(probabilities[static_cast<size_t>(offset + m)], bit);
      m = m * 2 + bit;
    }
  };
  if (slot < 14) return reverseTree(special_, int64_t{base} - slot - 1, reduced, footerBits);
  // For slots 14 and up, all footer bits except the low 4 go direct, and the low 4 go through the
  // align tree. The end marker sends 26 direct ones.
  encoder_->Direct(reduced >> 4, footerBits - 4);
  reverseTree(align_, -1, reduced & 15, 4);
}

}  // namespace lzma_writer
