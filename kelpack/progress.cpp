#include "kelpack/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr double kRedrawInterval = 0.1;

}  // namespace

double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string SizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // 1023.96 KiB would print as "1024.0 KiB": the next unit is the better name from there.
  while (value >= 1023.95 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string DurationText(double seconds) {
  // A rate just measured can promise ages; a million hours is as good as any longer time.
  const double bounded = seconds > 0 ? std::min(seconds, 3.6e9) : 0.0;
  const uint64_t whole = static_cast<uint64_t>(std::ceil(bounded));
  char text[48];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(whole));
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%llu min %02llu s", static_cast<unsigned long long>(whole / 60),
                  static_cast<unsigned long long>(whole % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu h %02llu min", static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned long long>(whole / 60 % 60));
  }
  return text;
}

std::string ProgressText(const std::string& doing, const ProgressCounts& counts, double elapsed) {
  std::string text = doing + " " + std::to_string(counts.files) + "/" + std::to_string(counts.totalFiles) +
                     " files, " + SizeText(counts.bytes) + "/" + SizeText(counts.totalBytes) + ", ";
  if (counts.bytes == 0 || elapsed <= 0) return text + "-- B/s, -- left";
  const double rate = static_cast<double>(counts.bytes) / elapsed;
  const uint64_t left = counts.totalBytes > counts.bytes ? counts.totalBytes - counts.bytes : 0;
  return text + SizeText(static_cast<uint64_t>(rate)) + "/s, " + DurationText(static_cast<double>(left) / rate) +
         " left";
}

ProgressLine::ProgressLine(std::ostream& err, const Terminal& terminal, bool shown, std::string doing,
                           uint64_t totalFiles, uint64_t totalBytes)
    : err_(err), clock_(terminal.clock), shown_(shown && terminal.errIsTerminal), doing_(std::move(doing)) {
  counts_.totalFiles = totalFiles;
  counts_.totalBytes = totalBytes;
  if (!shown_) return;
  // Drawn at once, so that even a command that ends within the first redraw interval shows what it did.
  start_ = lastDrawn_ = clock_();
  Draw(ProgressText(doing_, counts_, 0));
}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Add(uint64_t files, uint64_t bytes) {
  if (!shown_) return;
  const std::lock_guard lock(mutex_);
  counts_.files += files;
  counts_.bytes += bytes;
  const double now = clock_();
  if (now - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = now;
  Draw(ProgressText(doing_, counts_, now - start_));
}

void ProgressLine::Print(std::ostream& out, const std::string& line) {
  if (!shown_) {
    out << line << '\n';
    return;
  }
  const std::lock_guard lock(mutex_);
  const std::string text = drawn_;
  Erase();
  out << line << '\n';
  out.flush();
  if (!text.empty()) Draw(text);
}

void ProgressLine::Clear() {
  const std::lock_guard lock(mutex_);
  Erase();
}

// A shorter text is padded with blanks over the end of the longer one before it: no escape sequences,
// which older Windows consoles print as they are.
void ProgressLine::Draw(const std::string& text) {
  err_ << '\r' << text;
  if (drawn_.size() > text.size()) err_ << std::string(drawn_.size() - text.size(), ' ') << '\r' << text;
  err_.flush();
  drawn_ = text;
}

void ProgressLine::Erase() {
  if (drawn_.empty()) return;
  err_ << '\r' << std::string(drawn_.size(), ' ') << '\r';
  err_.flush();
  drawn_.clear();
}
