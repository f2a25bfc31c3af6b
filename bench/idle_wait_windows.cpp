// How much processor time IdleWait takes while nothing happens: the launcher waits this way, for
// minutes, while the setup program it started does the work. Prints the share of one core used.
//   idle_wait_bench [milliseconds]   (default 5000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "framework/application.h"

namespace {

uint64_t ProcessorTime() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto ticks = [](FILETIME t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  return ticks(kernel) + ticks(user);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t milliseconds = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 5000;
  MAIN application("idle wait bench", GetModuleHandleA(nullptr), nullptr, "", SW_HIDE);
  const uint64_t before = ProcessorTime();
  const DWORD start = GetTickCount();
  application.IdleWait(milliseconds);
  const DWORD elapsed = GetTickCount() - start;
  const double used = static_cast<double>(ProcessorTime() - before) / 10000.0;  // milliseconds
  std::printf("IdleWait(%u): %lu ms elapsed, %.1f ms of processor time, %.2f%% of one core\n", milliseconds,
              static_cast<unsigned long>(elapsed), used, elapsed ? 100.0 * used / elapsed : 0.0);
  return 0;
}
