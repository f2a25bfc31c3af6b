/*
 * Tests the size, duration and progress texts and the ProgressLine that draws them. A FakeClock,
 * or a clock that counts its readings, makes each redraw time a value the test sets.
 * Ostringstreams stand in for stderr and stdout, so that every carriage return and blank written
 * can be compared.
 */
#include "kelpack/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ProgressText, SizesInBinaryUnits) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1024 * 1024 - 1, "1.0 MiB"},  // not "1024.0 KiB"
      {40ull << 20, "40.0 MiB"},
      {(5ull << 30) + (100ull << 20), "5.1 GiB"},
      {3ull << 40, "3.0 TiB"},
      {5000ull << 40, "5000.0 TiB"},
  };
  // 1024 * 1024 - 1 bytes is 1023.999 KiB, past 1023.95, so it moves up to MiB; 5000 TiB shows
  // that TiB is the last unit.
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(ProgressText, DurationsRoundedUp) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0 s"},          {-3, "0 s"},           {0.2, "1 s"},           {59, "59 s"},
      {59.5, "1 min 00 s"}, {61, "1 min 01 s"},   {3599, "59 min 59 s"}, {3600, "1 h 00 min"},
      {7620, "2 h 07 min"}, {1e30, "1000000 h 00 min"},
  };
  // 59.5 rounds up to 60 and so reads "1 min 00 s"; 1e30 is capped at 3.6e9 s, which is 1000000 h.
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

TEST(ProgressText, RateAndTimeLeftFromTheBytesDone) {
  // 1 MiB in 2 s is 512 KiB/s, and the 3 MiB left at that rate take 6 s.
  EXPECT_EQ(ProgressText("packing", {3, 10, 1 << 20, 4 << 20}, 2.0),
            "packing 3/10 files, 1.0 MiB/4.0 MiB, 512.0 KiB/s, 6 s left");
  EXPECT_EQ(ProgressText("extracting", {0, 2, 0, 100}, 5.0), "extracting 0/2 files, 0 B/100 B, -- B/s, -- left")
      << "no rate before any byte is done";
  EXPECT_EQ(ProgressText("packing", {2, 2, 100, 100}, 0.0), "packing 2/2 files, 100 B/100 B, -- B/s, -- left")
      << "no rate without time";
  // Everything done leaves 0 bytes, so the time left is "0 s".
  EXPECT_EQ(ProgressText("packing", {2, 2, 100, 100}, 1.0), "packing 2/2 files, 100 B/100 B, 100 B/s, 0 s left");
}

// A clock the test sets by hand.
struct FakeClock {
  double now = 100;
  // The lambda reads `now` through `this`, so the Terminal must not outlive the FakeClock.
  Terminal terminal(bool errIsTerminal) {
    return {errIsTerminal, [this] { return now; }};
  }
};

TEST(ProgressLine, DrawsAtMostTenTimesASecondAndClearsItsLine) {
  FakeClock clock;
  std::ostringstream err;
  {
    // 3000 bytes is 2.93 KiB, shown as "2.9 KiB".
    ProgressLine line(err, clock.terminal(true), true, "packing", 3, 3000);
    EXPECT_EQ(err.str(), "\rpacking 0/3 files, 0 B/2.9 KiB, -- B/s, -- left") << "drawn at once";
    err.str("");
    clock.now = 100.05;
    line.Add(1, 1000);
    EXPECT_EQ(err.str(), "") << "too soon after the start";
    // 0.5 s after the start with 2000 bytes done, the rate is 4000 B/s (3.9 KiB/s), and 1000 bytes
    // left take 0.25 s, rounded up to 1 s.
    clock.now = 100.5;
    line.Add(1, 1000);
    const std::string first = "\rpacking 2/3 files, 2.0 KiB/2.9 KiB, 3.9 KiB/s, 1 s left";
    EXPECT_EQ(err.str(), first);
    clock.now = 100.55;
    line.Add(0, 0);
    EXPECT_EQ(err.str(), first) << "too soon after the last drawing";
    // 3000 bytes in 1000.5 s is 2.998 B/s, truncated to "2 B/s", which makes this text shorter
    // than the one before.
    clock.now = 1100.5;
    line.Add(1, 1000);
    // Shorter than the line before: blanks cover the rest of it.
    const std::string second = "\rpacking 3/3 files, 2.9 KiB/2.9 KiB, 2 B/s, 0 s left";
    EXPECT_EQ(err.str(), first + second + std::string(first.size() - second.size(), ' ') + second);
    err.str("");
  }
  // The 51 blanks are the length of the last text drawn, without its '\r'.
  EXPECT_EQ(err.str(), "\r" + std::string(51, ' ') + "\r") << "the line is erased as the command ends";
}

TEST(ProgressLine, PrintedLinesGoAboveIt) {
  FakeClock clock;
  std::ostringstream err, out;
  ProgressLine line(err, clock.terminal(true), true, "extracting", 2, 10);
  const std::string start = "\rextracting 0/2 files, 0 B/10 B, -- B/s, -- left";
  ASSERT_EQ(err.str(), start);
  err.str("");
  line.Print(out, "a.txt");
  EXPECT_EQ(out.str(), "a.txt\n");
  // The blanks are one fewer than start.size() because start begins with '\r'.
  EXPECT_EQ(err.str(), "\r" + std::string(start.size() - 1, ' ') + "\r" + start) << "erased, then drawn below";
  err.str("");
  clock.now += 1;
  line.Add(1, 5);
  const std::string drawn = "\rextracting 1/2 files, 5 B/10 B, 5 B/s, 1 s left";
  ASSERT_EQ(err.str(), drawn);
  // A line printed to the same stream as the progress line still lands above it.
  line.Print(err, "kelpack extract: entry 1: bad");
  EXPECT_EQ(err.str(), drawn + "\r" + std::string(drawn.size() - 1, ' ') + "\rkelpack extract: entry 1: bad\n" + drawn);
  line.Clear();
  err.str("");
  // The second Clear writes nothing, because nothing is drawn any more.
  line.Clear();
  EXPECT_EQ(err.str(), "") << "a line erased once";
}

TEST(ProgressLine, SilentUnlessShownOnATerminal) {
  for (const bool errIsTerminal : {false, true}) {
    FakeClock clock;
    std::ostringstream err, out;
    {
      // One run has a terminal but is not shown, the other is shown but has no terminal; neither
      // may write to err, while Print still reaches out.
      ProgressLine line(err, clock.terminal(errIsTerminal), !errIsTerminal, "packing", 1, 10);
      clock.now += 5;
      line.Add(1, 10);
      line.Print(out, "done");
    }
    EXPECT_EQ(err.str(), "") << (errIsTerminal ? "quiet" : "a pipe or a log");
    EXPECT_EQ(out.str(), "done\n");
  }
}

TEST(ProgressLine, CountsFromManyThreads) {
  std::atomic<int> ticks{0};
  // With every reading a second apart, every Add redraws, so the last Add to take the lock draws
  // the final total of 4000 bytes, which is 3.9 KiB.
  const Terminal terminal{true, [&] { return ticks++ * 1.0; }};  // every reading a second later
  std::ostringstream err;
  ProgressLine line(err, terminal, true, "packing", 4000, 4000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) line.Add(1, 1);
    });
  for (std::thread& thread : threads) thread.join();
  const std::string text = err.str();
  EXPECT_NE(text.find("\rpacking 4000/4000 files, 3.9 KiB/3.9 KiB"), std::string::npos)
      << text.substr(text.size() - 100);
}

}  // namespace
