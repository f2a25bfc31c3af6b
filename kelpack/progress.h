// The line that shows, on a terminal, how far a long pack or extract has come: rewritten in place on
// stderr, never written into a log or a pipe, and gone once the command ends.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

// Seconds on a clock that only goes forward.
double MonotonicSeconds();

// Whether the process's stderr is a terminal (a console on Windows).
bool StderrIsTerminal();

// What decides whether and when the line is drawn; tests set both.
struct Terminal {
  bool errIsTerminal = false;
  std::function<double()> clock = MonotonicSeconds;
};

// "512 B", "1.5 KiB", "40.0 MiB", "2.1 GiB".
std::string SizeText(uint64_t bytes);
// "42 s", "3 min 05 s", "2 h 07 min"; whole seconds rounded up, so that "0 s" means done.
std::string DurationText(double seconds);

struct ProgressCounts {
  uint64_t files = 0;
  uint64_t totalFiles = 0;
  uint64_t bytes = 0;
  uint64_t totalBytes = 0;
};

// "packing 3/10 files, 1.2 MiB/40.0 MiB, 8.2 MiB/s, 5 s left" after `elapsed` seconds; the rate and the
// time left are "--" until some bytes are done.
std::string ProgressText(const std::string& doing, const ProgressCounts& counts, double elapsed);

class ProgressLine {
 public:
  // Draws nothing unless `shown` and stderr is a terminal.
  ProgressLine(std::ostream& err, const Terminal& terminal, bool shown, std::string doing, uint64_t totalFiles,
               uint64_t totalBytes);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();

  // Counts files and bytes done; from any thread. Redraws when a tenth of a second has passed since the
  // last drawing, so that a fast stream of small files costs the terminal little.
  void Add(uint64_t files, uint64_t bytes);

  // Writes a whole line to `out` (stdout or stderr) above the progress line, which stays last.
  void Print(std::ostream& out, const std::string& line);

  // Erases the line, leaving the cursor where it began.
  void Clear();

 private:
  void Draw(const std::string& text);
  void Erase();

  std::ostream& err_;
  std::function<double()> clock_;
  const bool shown_;
  const std::string doing_;
  std::mutex mutex_;
  ProgressCounts counts_;
  double start_ = 0;
  double lastDrawn_ = 0;
  std::string drawn_;  // the text on the terminal now; empty: none
};
