#include "encoder/lzma_parser.h"

#include <algorithm>
#include <utility>

namespace lzma_encoder {

namespace {

// The most positions a parse looks ahead before it settles on the cheapest path there.
constexpr size_t kWindow = 4096;

// In a block that looks like noise, a repeat or a match shorter than this is not looked for: a literal is
// coded instead.
constexpr uint32_t kNoisyMatchMin = 8;

// In random data, a copy shorter than this is not coded: among stored chunks, its LZMA chunk's header
// and end would cost more than it saves.
constexpr uint32_t kRandomCopyMin = 16;

// Fewer random bytes than this are coded as literals rather than stored: a stored chunk would end the
// LZMA chunk before them and start another after them, for more than LZMA loses on them.
constexpr size_t kShortestStored = 64;

}  // namespace

Parser::Parser(std::span<const uint8_t> data, MatchFinderSettings settings, size_t start, MatchFinderTables tables,
               uint32_t startDepth)
    : data_(data),
      finder_(data, settings, std::move(tables)),
      niceLength_(settings.niceLength),
      pos_(start),
      limit_(data.size()),
      nodes_(kWindow + 2 * kMatchMaxLength + 2) {
  finder_.Skip(start, startDepth > 0 ? startDepth : settings.depth);
}

std::span<const Packet> Parser::Next(const PacketCoder& coder) {
  packets_.clear();
  if (Done()) return packets_;
  prices_.Refresh(coder);
  if (!scanned_ && !matchesPending_ && finder_.Noisy(pos_)) {
    if (finder_.Random(pos_)) {
      ScanRandom(coder.Reps());
    } else if (!WorthSearching(coder.Reps())) {
      Take({1, 0}, coder);
      finder_.Pass();
      return packets_;
    }
  }
  if (scanned_) {
    if (pos_ < storedEnd_) {
      Take({1, 0}, coder);
      scanned_ = pos_ < copyEnd_;
    } else {
      TakeCopy(coder);
    }
    return packets_;
  }
  if (!matchesPending_) FindMatches();
  matchesPending_ = false;

  // A long enough repeat or match is taken without looking further.
  const uint32_t* reps = coder.Reps();
  uint32_t repLength = 0;
  int bestRep = 0;
  for (int i = 0; i < 4; ++i) {
    if (const uint32_t length = RepLength(pos_, reps[i] + 1); length > repLength) {
      repLength = length;
      bestRep = i;
    }
  }
  if (repLength >= niceLength_) {
    Take({repLength, reps[bestRep] + 1}, coder);
    finder_.Skip(repLength - 1);
    return packets_;
  }
  const uint32_t longest = matchCount_ > 0 ? matches_[matchCount_ - 1].length : 0;
  if (longest >= niceLength_) {
    Take({longest, matches_[matchCount_ - 1].distance}, coder);
    finder_.Skip(longest - 1);
    return packets_;
  }
  // Nothing but a literal fits here.
  const bool rep0Byte = pos_ > reps[0] && data_[pos_ - reps[0] - 1] == data_[pos_];
  if (longest < kMatchMinLength && repLength < kMatchMinLength && !rep0Byte) {
    Take({1, 0}, coder);
    return packets_;
  }

  Node& start = nodes_[0];
  start.price = 0;
  start.state = coder.State();
  std::copy(reps, reps + 4, start.reps);
  end_ = 0;
  Relax(0, coder);
  size_t cur = 1;
  for (; cur < end_ && cur < kWindow; ++cur) {
    Visit(cur);
    FindMatches();
    if (matchCount_ > 0 && matches_[matchCount_ - 1].length >= niceLength_) {
      // The path ends here, and the next window starts with this match.
      matchesPending_ = true;
      break;
    }
    Relax(cur, coder);
  }
  TakePath(cur);
  return packets_;
}

size_t Parser::TakeStored(const PacketCoder& coder) {
  if (Done() || matchesPending_) return 0;
  if (!scanned_) {
    if (!finder_.Random(pos_)) return 0;
    ScanRandom(coder.Reps());
  }
  const size_t stored = storedEnd_ - pos_;
  if (stored < kShortestStored) return 0;
  pos_ = storedEnd_;
  scanned_ = pos_ < copyEnd_;
  return stored;
}

bool Parser::WorthSearching(const uint32_t* reps) const {
  for (int i = 0; i < 4; ++i)
    if (RepLength(pos_, reps[i] + 1) >= kNoisyMatchMin) return true;
  return finder_.Peek().length >= kNoisyMatchMin;
}

// From pos_ in random data, the finder there: a repeat that goes on is a copy at once, however short (a
// copy's end, its LZMA chunk still open); else the anchors up to the random blocks' end or the limit
// are searched, and the first copy found reaches back as far as it goes.
void Parser::ScanRandom(const uint32_t* reps) {
  scanned_ = true;
  uint32_t repLength = 0;
  for (int i = 0; i < 4; ++i) {
    if (const uint32_t length = RepLength(pos_, reps[i] + 1); length > repLength) {
      repLength = length;
      copyDistance_ = reps[i] + 1;
    }
  }
  if (repLength >= kMatchMinLength) {
    storedEnd_ = pos_;
    copyEnd_ = pos_ + repLength;
    return;
  }
  if (pos_ >= randomEnd_) randomEnd_ = finder_.RandomEnd(pos_);
  const size_t end = std::min(randomEnd_, limit_);
  for (size_t at; (at = finder_.PassRandom(end)) < end;) {
    FindMatches();
    if (matchCount_ == 0) continue;
    const Match longest = matches_[matchCount_ - 1];
    const uint32_t distance = longest.distance;
    size_t start = at;
    while (start > pos_ && start > distance && data_[start - 1] == data_[start - 1 - distance]) --start;
    if (at + longest.length - start >= kRandomCopyMin) {
      storedEnd_ = start;
      copyEnd_ = at + longest.length;
      copyDistance_ = distance;
      return;
    }
  }
  storedEnd_ = copyEnd_ = end;
}

// The copy the scan found, from pos_: packets of at most 273 bytes at its distance, a match (or a
// repeat) and then repeats of it.
void Parser::TakeCopy(const PacketCoder& coder) {
  uint8_t state = coder.State();
  uint32_t reps[4];
  std::copy(coder.Reps(), coder.Reps() + 4, reps);
  lastPrice_ = 0;
  while (pos_ < copyEnd_) {
    const Packet packet{static_cast<uint32_t>(std::min<size_t>(copyEnd_ - pos_, kMatchMaxLength)), copyDistance_};
    lastPrice_ += PacketPrice(coder, prices_, state, reps, data_.data(), pos_, packet);
    Advance(state, reps, packet);
    packets_.push_back(packet);
    pos_ += packet.length;
  }
  finder_.Skip(copyEnd_ - finder_.Position());
  scanned_ = false;
}

// The matches at the finder's position, cut to the limit: the first that reaches it ends there, and the
// longer ones go.
void Parser::FindMatches() {
  const size_t at = finder_.Position();
  matchCount_ = finder_.Find(matches_);
  const uint32_t cap = static_cast<uint32_t>(std::min<size_t>(limit_ - at, kMatchMaxLength));
  if (cap < kMatchMinLength) matchCount_ = 0;
  for (size_t k = 0; k < matchCount_; ++k) {
    if (matches_[k].length >= cap) {
      matches_[k].length = cap;
      matchCount_ = k + 1;
    }
  }
}

// The length of the repeat at pos of the bytes `distance` back, up to 273 and the limit; 0 beyond the
// start.
uint32_t Parser::RepLength(size_t pos, uint32_t distance) const {
  if (distance > pos) return 0;
  const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(limit_ - pos, kMatchMaxLength));
  return CommonLength(data_.data() + pos, data_.data() + pos - distance, limit);
}

void Parser::Visit(size_t cur) {
  Node& node = nodes_[cur];
  const Node& from = nodes_[node.from];
  node.state = from.state;
  std::copy(from.reps, from.reps + 4, node.reps);
  for (uint32_t s = 0; s < node.steps; ++s) Advance(node.state, node.reps, node.packets[s]);
}

void Parser::Relax(size_t cur, const PacketCoder& coder) {
  const Node& node = nodes_[cur];
  const uint8_t* data = data_.data();
  const size_t pos = pos_ + cur;
  const uint32_t available = static_cast<uint32_t>(std::min<size_t>(limit_ - pos, kMatchMaxLength));
  const uint8_t state = node.state;
  const uint32_t* reps = node.reps;
  const uint32_t mask = coder.PositionMask();
  const uint32_t posState = static_cast<uint32_t>(pos) & mask;
  const Probabilities& p = coder.Probs();
  const bool rep0Byte = pos > reps[0] && data[pos] == data[pos - reps[0] - 1];

  Reach(cur + 1);
  const uint32_t literalPrice = node.price + LiteralPacketPrice(coder, state, data, pos, reps[0]);
  Offer(cur + 1, literalPrice, cur, {1, 0});
  if (rep0Byte) Offer(cur + 1, node.price + ShortRepPrice(p, state, posState), cur, {1, reps[0] + 1});
  if (available < kMatchMinLength) return;

  uint32_t rep0Length = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t length = RepLength(pos, reps[i] + 1);
    if (i == 0) rep0Length = length;
    // A distance met again further down is coded as its first place: it is priced there.
    if (length < kMatchMinLength || std::find(reps, reps + i, reps[i]) != reps + i) continue;
    const uint32_t price = node.price + RepKindPrice(p, state, posState, i);
    Reach(cur + length);
    for (uint32_t l = kMatchMinLength; l <= length; ++l)
      Offer(cur + l, price + prices_.RepLength(posState, l), cur, {l, reps[i] + 1});
    OfferLiteralThenRep(cur, {length, reps[i] + 1}, StateAfterRep(state), price + prices_.RepLength(posState, length),
                        coder);
  }

  // A literal that breaks a repeat of the last distance, and the repeat going on after it.
  if (pos > reps[0] && !rep0Byte && available > kMatchMinLength) {
    const uint32_t length = std::min(RepLength(pos + 1, reps[0] + 1), niceLength_);
    if (length >= kMatchMinLength) {
      const uint8_t next = StateAfterLiteral(state);
      const uint32_t nextPosState = static_cast<uint32_t>(pos + 1) & mask;
      Reach(cur + 1 + length);
      Offer(cur + 1 + length,
            literalPrice + RepKindPrice(p, next, nextPosState, 0) + prices_.RepLength(nextPosState, length), cur,
            {{1, 0}, {length, reps[0] + 1}});
    }
  }

  if (matchCount_ == 0) return;
  // Lengths the last distance's repeat reaches are cheaper as that repeat.
  uint32_t length = std::max(kMatchMinLength, rep0Length + 1);
  const uint32_t longest = matches_[matchCount_ - 1].length;
  if (length > longest) return;
  const uint32_t matchPrice = node.price + MatchKindPrice(p, state, posState);
  Reach(cur + longest);
  size_t k = 0;
  while (matches_[k].length < length) ++k;
  // A distance costs the same for every length from 5 on.
  constexpr uint32_t kLongLength = kMatchMinLength + kDistanceStates - 1;
  for (; k < matchCount_; ++k) {
    const uint32_t distance = matches_[k].distance;
    const uint32_t last = matches_[k].length;
    // A match at a repeated distance is coded as the repeat, which was offered for every length.
    if (std::find(reps, reps + 4, distance - 1) != reps + 4) {
      length = last + 1;
      continue;
    }
    for (; length <= last && length < kLongLength; ++length)
      Offer(cur + length, matchPrice + prices_.Length(posState, length) + prices_.Distance(distance - 1, length), cur,
            {length, distance});
    const uint32_t price = matchPrice + prices_.Distance(distance - 1, kLongLength);
    for (; length <= last; ++length) Offer(cur + length, price + prices_.Length(posState, length), cur, {length, distance});
    OfferLiteralThenRep(cur, {last, distance}, StateAfterMatch(state),
                        matchPrice + prices_.Length(posState, last) + prices_.Distance(distance - 1, last), coder);
  }
}

// After a match or repeat `first` from cur, which costs `price` and leaves `state`: the literal that
// breaks it, and its distance going on as a repeat.
void Parser::OfferLiteralThenRep(size_t cur, Packet first, uint8_t state, uint32_t price, const PacketCoder& coder) {
  const size_t at = pos_ + cur + first.length;
  if (at + 1 + kMatchMinLength > limit_) return;
  const uint32_t length = std::min(RepLength(at + 1, first.distance), niceLength_);
  if (length < kMatchMinLength) return;
  const uint8_t next = StateAfterLiteral(state);
  const uint32_t nextPosState = static_cast<uint32_t>(at + 1) & coder.PositionMask();
  const uint32_t total = price + LiteralPacketPrice(coder, state, data_.data(), at, first.distance - 1) +
                         RepKindPrice(coder.Probs(), next, nextPosState, 0) + prices_.RepLength(nextPosState, length);
  const size_t to = cur + first.length + 1 + length;
  Reach(to);
  Offer(to, total, cur, {first, {1, 0}, {length, first.distance}});
}

void Parser::Reach(size_t end) {
  while (end_ < end) nodes_[++end_].price = kInfinitePrice;
}

void Parser::Offer(size_t to, uint32_t price, size_t from, Packet packet) {
  Node& node = nodes_[to];
  if (price >= node.price) return;
  node.price = price;
  node.from = static_cast<uint32_t>(from);
  node.steps = 1;
  node.packets[0] = packet;
}

void Parser::Offer(size_t to, uint32_t price, size_t from, std::initializer_list<Packet> packets) {
  Node& node = nodes_[to];
  if (price >= node.price) return;
  node.price = price;
  node.from = static_cast<uint32_t>(from);
  node.steps = static_cast<uint32_t>(packets.size());
  std::copy(packets.begin(), packets.end(), node.packets);
}

void Parser::Take(Packet packet, const PacketCoder& coder) {
  lastPrice_ = PacketPrice(coder, prices_, coder.State(), coder.Reps(), data_.data(), pos_, packet);
  packets_.push_back(packet);
  pos_ += packet.length;
}

// The cheapest path to `end`, packet after packet.
void Parser::TakePath(size_t end) {
  size_t count = 0;
  for (size_t i = end; i != 0; i = nodes_[i].from) count += nodes_[i].steps;
  packets_.resize(count);
  for (size_t i = end; i != 0; i = nodes_[i].from)
    for (uint32_t s = nodes_[i].steps; s-- > 0;) packets_[--count] = nodes_[i].packets[s];
  lastPrice_ = nodes_[end].price;
  pos_ += end;
}

}  // namespace lzma_encoder
