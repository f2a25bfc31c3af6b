#include "encoder/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(Workers, NestedLoopsRunEveryPieceOnce) {
  for (unsigned threads : {0u, 1u, 2u, 5u}) {
    for (size_t outer : {0u, 1u, 2u, 37u}) {
      Workers workers(threads);
      // Three levels, as the archive writer nests them: files, stages, slices of a stage.
      std::vector<std::atomic<int>> runs(outer * 3 * 4);
      workers.ForEach(outer, [&](size_t file) {
        workers.ForEach(3, [&](size_t stage) {
          workers.ForEach(4, [&](size_t slice) { ++runs[(file * 3 + stage) * 4 + slice]; });
        });
      });
      for (size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i], 1) << threads << " threads, " << outer << " files, piece " << i;
    }
  }
}

TEST(Workers, TheFirstFailureInOrderIsRethrown) {
  for (unsigned threads : {1u, 2u, 5u}) {
    Workers workers(threads);
    std::atomic<int> ended = 0;
    try {
      workers.ForEach(40, [&](size_t i) {
        // The failures deeper in a nested loop reach the outer caller as they are.
        workers.ForEach(2, [&](size_t half) {
          if (half == 1 && (i == 7 || i == 23 || i == 31)) throw std::runtime_error("piece " + std::to_string(i));
        });
        ++ended;
      });
      ADD_FAILURE() << threads << " threads: nothing was thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "piece 7") << threads << " threads";
    }
    EXPECT_GE(ended, 7) << "the pieces before the first failure all ran";
    // The workers stay usable after a failure.
    std::atomic<int> runs = 0;
    workers.ForEach(10, [&](size_t) { ++runs; });
    EXPECT_EQ(runs, 10);
  }
}

}  // namespace
