// The match finder of the LZMA encoder: binary trees of the earlier positions, one per hash of their first
// four bytes, ordered by the bytes that follow, with the last position of each two-byte and three-byte
// string beside them. Every earlier position of the data is in reach: the data is one dictionary.
// Blocks of 64 KiB whose bytes look like noise (compressed or encrypted data, whose byte values are about
// evenly spread) are kept out of the trees, where a tree walk per position would cost many cache misses
// for little. Each position of a noisy block goes in as a tree of its own, the newest for its hash, where
// a later copy still meets it. Of a random block, whose bytes are spread as evenly as random bytes', only
// the anchors go in: the positions whose byte is one of a few values, about one in kAnchorSpacing.
// Anchors depend on the bytes alone, so a copy of random data, here or later, has its anchors where the
// original has them, and a search there meets the original.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace lzma_encoder {

// How far the bytes at a and at b agree, up to limit: eight at a time, the first that differ found from the
// lowest bit set in their difference (every target is little-endian).
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t length = 0;
  while (length + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (const uint64_t differ = x ^ y; differ != 0) return length + static_cast<uint32_t>(std::countr_zero(differ)) / 8;
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

struct Match {
  uint32_t length;
  uint32_t distance;  // 1: the byte before
};

struct MatchFinderSettings {
  uint32_t niceLength;  // 4 to 273: a match this long ends the search (and is then followed to its end)
  uint32_t depth;       // the most tree nodes a search visits, at least 1
};
constexpr uint32_t kMinNiceLength = 4;

// The match finder's memory, about 8 bytes a position of its data: kept from one data to the next by a
// caller that codes many, it costs no page faults the second time (on 103 MB of DLLs in segments,
// fresh tables took 8 s of system time).
struct MatchFinderTables {
  std::vector<uint32_t> head2, head3, head4;
  std::unique_ptr<uint32_t[]> tree;
  size_t treeCapacity = 0;  // positions
  std::vector<uint8_t> blocks;
};

class MatchFinder {
 public:
  // The most matches Find gives: one for each length.
  static constexpr size_t kMaxMatches = 273;

  // Settings out of their ranges are a caller's error (std::invalid_argument). The tables are those of
  // an earlier finder (or none): their content goes, their memory serves this one.
  MatchFinder(std::span<const uint8_t> data, MatchFinderSettings settings, MatchFinderTables tables = {});

  // The tables, for the next finder; this one is then of no use.
  MatchFinderTables ReleaseTables() { return std::move(tables_); }

  size_t Position() const { return pos_; }
  size_t Available() const { return data_.size() - pos_; }

  // The matches at the position, and moves past it: lengths rising from 2, each found at the smallest
  // distance the search met for it; the longest, when it reaches the nice length, followed up to 273
  // bytes. Returns their number.
  size_t Find(Match* matches);

  // Moves past `count` positions, putting them into the trees (as noise goes in: above).
  void Skip(size_t count);

  // The same with a search of at most `depth` nodes (at least 1) while each goes in: a tree walk cut short
  // drops the older strings below where it stopped, which the newer ones stand for.
  void Skip(size_t count, uint32_t depth);

  // About one position of random data in this many is an anchor (a power of two): one in 32 cost a
  // third more time on random bytes, one in 128 finds fewer copies of less than a few hundred bytes.
  static constexpr uint32_t kAnchorSpacing = 64;

  // Whether the position lies in a block that looks like noise; in a random one, and where the random
  // blocks that follow one another from there end.
  bool Noisy(size_t pos) const { return blocks_[pos >> kBlockBits] != kPlain; }
  bool Random(size_t pos) const { return blocks_[pos >> kBlockBits] == kRandom; }
  size_t RandomEnd(size_t pos) const;

  // In a noisy block that is not random: the match at the position with the newest earlier position of
  // the same hash, if any (else length 0), without moving. Pass moves past the position.
  Match Peek() const;
  void Pass();

  // From a position of random data: moves past the positions before the next anchor, or before `end`
  // (random data up to there), which go into no tree; returns the position reached, the anchor or end.
  // A search there (Find) puts the anchor into its tree.
  size_t PassRandom(size_t end);

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr int kBlockBits = 16;
  // The kinds of block.
  static constexpr uint8_t kPlain = 0, kNoisy = 1, kRandom = 2;

  // kAnchor: the position is an anchor of random data, which needs no match shorter than a tree's and
  // no prefetch for the position after it, which is seldom searched.
  template <bool kFind, bool kAnchor>
  size_t Insert(Match* matches, uint32_t depth);
  size_t FindNearEnd(Match* matches);
  uint32_t& Root(uint32_t value) { return head4_[(value * kHashMultiplier) >> hashShift_]; }

  static constexpr uint32_t kHashMultiplier = 0x9E3779B1u;
  // How many anchors PassRandom finds ahead of the one it gives, their roots and nodes on their way into
  // the cache meanwhile: the tables are far larger than the cache.
  static constexpr size_t kAnchorsAhead = 16;

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  MatchFinderSettings settings_;
  int hashShift_;
  // head2 by the two bytes, head3 by a hash of three, head4 the root of each tree by a hash of four; the
  // tree per position: the subtrees of smaller and of greater strings; the kind of each block, and
  // plain one past the last.
  MatchFinderTables tables_;
  uint32_t* head2_;
  uint32_t* head3_;
  uint32_t* head4_;
  uint32_t* tree_;
  const uint8_t* blocks_;
  // Every anchor from the position (or a later one) up to aheadEnd_, in a ring.
  uint32_t ahead_[kAnchorsAhead];
  size_t aheadFirst_ = 0;
  size_t aheadCount_ = 0;
  size_t aheadEnd_ = 0;
};

}  // namespace lzma_encoder
