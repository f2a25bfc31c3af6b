// The parse of the LZMA encoder: which packets code the data most cheaply at the coder's current prices.
// Over a window of positions, each reached by its cheapest path so far, it tries from each position a
// literal, a short repeat, the four repeated distances at every length they reach, every length of the
// matches found there, and a literal then a repeat of the last distance; a match as long as the nice
// length is taken at once. In data that looks like noise, only a repeat or the newest position of the
// same hash is tried, and a literal taken when neither is long. Random data is not parsed: it is scanned
// for copies of earlier data, a repeat where the scan starts and then the match finder's anchors, and the
// bytes up to the next copy are best left uncoded, in stored chunks (TakeStored), or else coded as
// literals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "encoder/lzma_coder.h"
#include "encoder/lzma_match_finder.h"
#include "encoder/lzma_prices.h"

namespace lzma_encoder {

class Parser {
 public:
  // The data is a dictionary of its own: positions count from its start. The parse starts at `start`,
  // the bytes before it put into the match finder first, with a search of `startDepth` nodes (0: the
  // settings' depth), so that matches reach back into them. The finder's tables may be those of an
  // earlier parse (MatchFinder's).
  Parser(std::span<const uint8_t> data, MatchFinderSettings settings, size_t start = 0, MatchFinderTables tables = {},
         uint32_t startDepth = 0);

  // The finder's tables, for the next parse; this one is then of no use.
  MatchFinderTables ReleaseTables() { return finder_.ReleaseTables(); }

  size_t Position() const { return pos_; }
  // Packets end at the limit (the data's end at first), which the matches are cut to: a file's end, after
  // which the next packets start a chunk of their own.
  void SetLimit(size_t limit) { limit_ = limit; }
  bool Done() const { return pos_ == limit_; }

  // The next packets from the position on, the coder standing at it: at least one, until the end.
  std::span<const Packet> Next(const PacketCoder& coder);

  // In random data, the bytes from the position on that hold no copy worth coding, moving past them: to
  // be stored as they are, the coder's state and distances going on over them unchanged. 0 where there
  // are none, or too few to be worth a stored chunk of their own (Next codes them as literals).
  size_t TakeStored(const PacketCoder& coder);

  // What the packets Next gave last cost, as the parse priced them: with the coder's probabilities as
  // they stood when it was called, and these tables.
  uint32_t LastPrice() const { return lastPrice_; }
  const PriceTables& Tables() const { return prices_; }

 private:
  // A position of the window: its cheapest path so far, which came from position `from` with one to
  // three packets; the state and repeated distances at its end once the position is visited.
  struct Node {
    uint32_t price;
    uint32_t from;
    uint32_t steps;
    Packet packets[3];
    uint8_t state;
    uint32_t reps[4];
  };

  bool WorthSearching(const uint32_t* reps) const;
  void ScanRandom(const uint32_t* reps);
  void TakeCopy(const PacketCoder& coder);
  void FindMatches();
  void Visit(size_t cur);
  void Relax(size_t cur, const PacketCoder& coder);
  void Reach(size_t end);
  void Offer(size_t to, uint32_t price, size_t from, Packet packet);
  void Offer(size_t to, uint32_t price, size_t from, std::initializer_list<Packet> packets);
  void OfferLiteralThenRep(size_t cur, Packet first, uint8_t state, uint32_t price, const PacketCoder& coder);
  void Take(Packet packet, const PacketCoder& coder);
  void TakePath(size_t end);
  uint32_t RepLength(size_t pos, uint32_t distance) const;

  std::span<const uint8_t> data_;
  MatchFinder finder_;
  PriceTables prices_;
  uint32_t niceLength_;
  size_t pos_ = 0;  // where the next packets start
  size_t limit_;
  std::vector<Node> nodes_;
  size_t end_ = 0;  // the furthest node priced
  Match matches_[MatchFinder::kMaxMatches];
  size_t matchCount_ = 0;
  bool matchesPending_ = false;  // matches_ are those of pos_, found by the last window
  std::vector<Packet> packets_;
  uint32_t lastPrice_ = 0;
  // The last scan of random data, while its bytes are being taken (the finder stands past them): none
  // of the bytes from pos_ to storedEnd_ starts a copy; then, up to copyEnd_, a copy at copyDistance_
  // back.
  bool scanned_ = false;
  size_t storedEnd_ = 0;
  size_t copyEnd_ = 0;
  uint32_t copyDistance_ = 0;
  size_t randomEnd_ = 0;  // where the random blocks that the last scan went through end
};

}  // namespace lzma_encoder
