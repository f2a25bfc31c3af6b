// Match finder tables shared by the segments of one stream: a segment's coding takes a set and gives it
// back, so that no more sets are ever made than segments are coded at once, one per thread.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "encoder/lzma_match_finder.h"

namespace lzma_encoder {

class FinderTablesPool {
 public:
  // A set given back earlier, or a new one (empty, to be filled by the finder).
  MatchFinderTables Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.empty()) return {};
    MatchFinderTables tables = std::move(idle_.back());
    idle_.pop_back();
    return tables;
  }

  void GiveBack(MatchFinderTables tables) {
    const std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(tables));
  }

 private:
  std::mutex mutex_;
  std::vector<MatchFinderTables> idle_;
};

}  // namespace lzma_encoder
