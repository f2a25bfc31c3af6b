#include "kelpack/thread_count.h"

#include <algorithm>
#include <thread>

unsigned DefaultThreadCount() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads); }

std::optional<unsigned> ThreadCount(const std::string& text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + static_cast<unsigned>(c - '0');
  }
  if (count < 1 || count > kMaxThreads) return std::nullopt;
  return count;
}
