#include "encoder/lzma_match_finder.h"

#include <algorithm>
#include <stdexcept>

#include "encoder/byte_stats.h"
#include "encoder/lzma_coder.h"

namespace lzma_encoder {

namespace {

constexpr int kHead3Bits = 16;
// The trees' roots: one for every one or two positions, at most 4 Mi of them (16 MiB).
constexpr int kHead4MinBits = 10;
constexpr int kHead4MaxBits = 22;

uint32_t Read32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// A block looks like noise when the chance that two of its bytes picked at random are equal is hardly
// above 1/256: the sum of the squares of its byte counts below 2^24.05 (its collision entropy above
// 7.95 bits a byte). Machine code and text stay far below, and LZMA's literal coder would gain under 1%
// on such bytes. It is random below 16,900,000 (7.99 bits), ten standard deviations (5,800 each) above
// the 16,842,496 that random bytes give on average. The deflate streams of a zip archive of sources
// mostly give more: LZMA still finds short matches in them, and storing them would make the JDK's
// src.zip (53 MB) 1.7% larger. Whole numbers, so that every build decides alike.
constexpr uint64_t kNoisySumOfSquares = 17'400'000;
constexpr uint64_t kRandomSumOfSquares = 16'900'000;

uint64_t SumOfSquares(const uint8_t* block) {
  uint64_t sum = 0;
  for (const uint64_t count : CountBytes({block, size_t{1} << 16})) sum += count * count;
  return sum;
}

// An anchor is a position whose byte's low bits, below kAnchorSpacing, are these: one position in
// kAnchorSpacing of evenly spread bytes. A test of one byte lets eight positions be tested at once.
constexpr uint8_t kAnchorMask = MatchFinder::kAnchorSpacing - 1;
constexpr uint8_t kAnchorByte = 0x0B;
static_assert(kAnchorByte <= kAnchorMask);

// The first anchor from pos on, or last if none is before it. Eight bytes at a time: each byte of x is
// zero where the byte is an anchor's, and the lowest flag that a subtraction of ones raises is the
// first zero byte (a borrow only ever flags the bytes above one).
size_t NextAnchor(const uint8_t* data, size_t pos, size_t last) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  for (; pos + 8 <= last; pos += 8) {
    uint64_t word;
    std::memcpy(&word, data + pos, sizeof word);
    const uint64_t x = (word & (kOnes * kAnchorMask)) ^ (kOnes * kAnchorByte);
    if (const uint64_t zeros = (x - kOnes) & ~x & (kOnes * 0x80); zeros != 0)
      return pos + static_cast<size_t>(std::countr_zero(zeros)) / 8;
  }
  while (pos < last && (data[pos] & kAnchorMask) != kAnchorByte) ++pos;
  return pos;
}

// How far a and b agree, from `length` on, up to `limit`.
uint32_t Extend(const uint8_t* a, const uint8_t* b, uint32_t length, uint32_t limit) {
  return length + CommonLength(a + length, b + length, limit - length);
}

}  // namespace

MatchFinder::MatchFinder(std::span<const uint8_t> data, MatchFinderSettings settings, MatchFinderTables tables)
    : data_(data), settings_(settings), tables_(std::move(tables)) {
  if (settings.niceLength < kMinNiceLength || settings.niceLength > kMatchMaxLength || settings.depth == 0)
    throw std::invalid_argument("a nice length from 4 to 273 and a depth of at least 1");
  const int bits = std::clamp(static_cast<int>(std::bit_width(data.size())) - 1, kHead4MinBits, kHead4MaxBits);
  hashShift_ = 32 - bits;
  tables_.head2.assign(size_t{1} << 16, kEmpty);
  tables_.head3.assign(size_t{1} << kHead3Bits, kEmpty);
  tables_.head4.assign(size_t{1} << bits, kEmpty);
  // Every node's two links are written when its position goes in, before anything reads them.
  if (const size_t positions = std::max<size_t>(data.size(), 1); tables_.treeCapacity < positions) {
    tables_.tree.reset();
    tables_.tree.reset(new uint32_t[2 * positions]);
    tables_.treeCapacity = positions;
  }
  // A last block shorter than the others is never judged noise.
  tables_.blocks.assign((data.size() >> kBlockBits) + 1, kPlain);
  for (size_t block = 0; block < data.size() >> kBlockBits; ++block) {
    const uint64_t sum = SumOfSquares(data.data() + (block << kBlockBits));
    tables_.blocks[block] = sum < kRandomSumOfSquares ? kRandom : sum < kNoisySumOfSquares ? kNoisy : kPlain;
  }
  head2_ = tables_.head2.data();
  head3_ = tables_.head3.data();
  head4_ = tables_.head4.data();
  tree_ = tables_.tree.get();
  blocks_ = tables_.blocks.data();
}

size_t MatchFinder::RandomEnd(size_t pos) const {
  size_t block = pos >> kBlockBits;
  // The block past the last is plain.
  while (blocks_[block] == kRandom) ++block;
  return std::min(data_.size(), block << kBlockBits);
}

Match MatchFinder::Peek() const {
  if (Available() < 4) return {0, 0};
  const uint8_t* cur = data_.data() + pos_;
  const uint32_t node = head4_[(Read32(cur) * kHashMultiplier) >> hashShift_];
  if (node == kEmpty) return {0, 0};
  const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kMatchMaxLength, Available()));
  return {CommonLength(data_.data() + node, cur, limit), static_cast<uint32_t>(pos_ - node)};
}

// The position becomes its hash's tree alone: the older positions of that hash leave the trees.
void MatchFinder::Pass() {
  if (Available() < 4) {
    Match scratch[kMaxMatches];
    FindNearEnd(scratch);
    return;
  }
  const uint8_t* cur = data_.data() + pos_;
  head4_[(Read32(cur) * kHashMultiplier) >> hashShift_] = static_cast<uint32_t>(pos_);
  // Peek's two cache misses, on the way for the positions ahead: the root four on, and the bytes of the
  // next one's, whose root came three positions ago.
  if (Available() >= 8) {
    __builtin_prefetch(&head4_[(Read32(cur + 4) * kHashMultiplier) >> hashShift_]);
    if (const uint32_t next = head4_[(Read32(cur + 1) * kHashMultiplier) >> hashShift_]; next != kEmpty)
      __builtin_prefetch(data_.data() + next);
  }
  tree_[2 * pos_] = tree_[2 * pos_ + 1] = kEmpty;
  ++pos_;
}

// Each anchor costs a few cache misses: the root of its tree, its own node, then the root's node and
// bytes. The first two are asked for as the anchor is found, the others once it is halfway up the ring,
// when its root is known. An anchor leaves the ring once the position has moved past it.
size_t MatchFinder::PassRandom(size_t end) {
  while (aheadCount_ > 0 && ahead_[aheadFirst_] < pos_) {
    aheadFirst_ = (aheadFirst_ + 1) % kAnchorsAhead;
    --aheadCount_;
  }
  aheadEnd_ = std::max(aheadEnd_, pos_);
  const uint8_t* data = data_.data();
  // The last three positions have no four bytes to hash: never anchors.
  const size_t last = std::min(end, std::max<size_t>(data_.size(), 3) - 3);
  while (aheadCount_ < kAnchorsAhead && (aheadEnd_ = NextAnchor(data, aheadEnd_, last)) < last) {
    ahead_[(aheadFirst_ + aheadCount_++) % kAnchorsAhead] = static_cast<uint32_t>(aheadEnd_);
    __builtin_prefetch(&Root(Read32(data + aheadEnd_)));
    __builtin_prefetch(&tree_[2 * aheadEnd_], 1);
    ++aheadEnd_;
  }
  if (aheadCount_ == 0 || ahead_[aheadFirst_] >= end) {
    pos_ = end;
    return pos_;
  }
  if (aheadCount_ > kAnchorsAhead / 2) {
    const uint32_t later = ahead_[(aheadFirst_ + kAnchorsAhead / 2) % kAnchorsAhead];
    if (const uint32_t root = Root(Read32(data + later)); root != kEmpty) {
      __builtin_prefetch(&tree_[2 * size_t{root}]);
      __builtin_prefetch(data + root);
    }
  }
  pos_ = ahead_[aheadFirst_];
  return pos_;
}

size_t MatchFinder::Find(Match* matches) {
  if (Available() < 4) return FindNearEnd(matches);
  return Random(pos_) ? Insert<true, true>(matches, settings_.depth) : Insert<true, false>(matches, settings_.depth);
}

void MatchFinder::Skip(size_t count) { Skip(count, settings_.depth); }

void MatchFinder::Skip(size_t count, uint32_t depth) {
  Match scratch[kMaxMatches];
  const size_t target = pos_ + count;
  while (pos_ < target) {
    const uint8_t kind = blocks_[pos_ >> kBlockBits];
    if (kind == kRandom) {
      const size_t blockEnd = ((pos_ >> kBlockBits) + 1) << kBlockBits;
      if (const size_t end = std::min(target, blockEnd); PassRandom(end) < end) Insert<false, true>(nullptr, depth);
    } else if (kind == kNoisy) {
      Pass();
    } else if (Available() < 4) {
      FindNearEnd(scratch);
    } else {
      Insert<false, false>(nullptr, depth);
    }
  }
}

// The last three positions: too short for the trees, whose positions need four bytes to hash, and which
// no later position searches.
size_t MatchFinder::FindNearEnd(Match* matches) {
  const uint32_t available = static_cast<uint32_t>(Available());
  size_t count = 0;
  if (available >= 2) {
    const uint8_t* cur = data_.data() + pos_;
    uint32_t& head = head2_[cur[0] | cur[1] << 8];
    if (head != kEmpty) matches[count++] = {Extend(data_.data() + head, cur, 2, available), static_cast<uint32_t>(pos_ - head)};
    head = static_cast<uint32_t>(pos_);
  }
  ++pos_;
  return count;
}

// Puts the position into its tree as the new root: the walk down from the old root compares each node
// with the position's bytes and hangs it to the left (smaller strings) or right (greater) of the new
// root, narrowing the strings between the two sides; both sides share a known length with the position,
// from which each comparison starts. A node equal up to the limit gives its subtrees to the new root and
// leaves the tree: the new position stands for it, nearer. The walk meets the longest matches on its way,
// the nearest first.
template <bool kFind, bool kAnchor>
size_t MatchFinder::Insert(Match* matches, uint32_t maxDepth) {
  const uint8_t* data = data_.data();
  const uint32_t pos = static_cast<uint32_t>(pos_);
  const uint8_t* cur = data + pos;
  const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(settings_.niceLength, Available()));
  const uint32_t value = Read32(cur);
  uint32_t& head4 = Root(value);
  uint32_t near2 = kEmpty, near3 = kEmpty;
  if constexpr (!kAnchor) {
    uint32_t& head2 = head2_[value & 0xFFFF];
    uint32_t& head3 = head3_[((value & 0xFFFFFF) * kHashMultiplier) >> (32 - kHead3Bits)];
    near2 = head2;
    near3 = head3;
    head2 = head3 = pos;
  }
  uint32_t node = head4;
  head4 = pos;
  // The next position's root, a likely cache miss in a table of megabytes, and the bytes at the last
  // place of its first two are on their way meanwhile.
  if (!kAnchor && Available() >= 8) {
    const uint32_t next = Read32(cur + 1);
    __builtin_prefetch(&head4_[(next * kHashMultiplier) >> hashShift_]);
    if (const uint32_t nextNear2 = head2_[next & 0xFFFF]; nextNear2 != kEmpty) __builtin_prefetch(data + nextNear2);
  }

  size_t count = 0;
  uint32_t best = 1;
  if constexpr (kFind && !kAnchor) {
    if (near2 != kEmpty) {
      best = Extend(data + near2, cur, 2, limit);
      matches[count++] = {best, pos - near2};
    }
    if (near3 != kEmpty && near3 != near2 && best < limit && Extend(data + near3, cur, 0, 3) == 3) {
      const uint32_t length = Extend(data + near3, cur, 3, limit);
      if (length > best) {
        best = length;
        matches[count++] = {best, pos - near3};
      }
    }
  }

  uint32_t* left = &tree_[2 * size_t{pos}];
  uint32_t* right = &tree_[2 * size_t{pos} + 1];
  uint32_t lengthLeft = 0, lengthRight = 0;
  for (uint32_t depth = maxDepth;; --depth) {
    if (node == kEmpty || depth == 0) {
      *left = *right = kEmpty;
      break;
    }
    const uint8_t* candidate = data + node;
    // The node's links are needed as soon as its bytes are compared: both come from memory together.
    __builtin_prefetch(&tree_[2 * size_t{node}]);
    const uint32_t length = Extend(candidate, cur, std::min(lengthLeft, lengthRight), limit);
    if (kFind && length > best) {
      best = length;
      matches[count++] = {length, pos - node};
    }
    if (length == limit) {
      *left = tree_[2 * size_t{node}];
      *right = tree_[2 * size_t{node} + 1];
      break;
    }
    if (candidate[length] < cur[length]) {
      *left = node;
      left = &tree_[2 * size_t{node} + 1];
      node = *left;
      lengthLeft = length;
    } else {
      *right = node;
      right = &tree_[2 * size_t{node}];
      node = *right;
      lengthRight = length;
    }
  }

  if (kFind && count > 0 && best == settings_.niceLength) {
    Match& longest = matches[count - 1];
    const uint32_t reach = static_cast<uint32_t>(std::min<size_t>(kMatchMaxLength, Available()));
    longest.length = Extend(cur - longest.distance, cur, longest.length, reach);
  }
  ++pos_;
  return count;
}

}  // namespace lzma_encoder
