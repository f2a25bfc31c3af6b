// Draws up the launch plan from a fuzzed payload.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "launcher/launch_plan.h"
#include "support/file_names.h"

namespace {

// The scan takes a zero-filled buffer of each setup-information entry's declared size and searches it;
// with sizes of gigabytes that is slow, not unsafe, so such inputs are left out.
bool DeclaresHugeEntries(const PayloadArchive& archive) {
  int32_t size = 0;
  for (int32_t index = 0; archive.ReadEntry(index, nullptr, 0, nullptr, 0, nullptr, &size); ++index)
    if (size > (1 << 20)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  if (length > INT32_MAX) return 0;
  const PayloadArchive archive{bytes, static_cast<int32_t>(length)};
  if (DeclaresHugeEntries(archive)) return 0;
  const LaunchPlan plan = ScanPayload(archive);
  if (std::strlen(plan.productName) >= sizeof plan.productName) __builtin_trap();
  if (std::strlen(plan.autoInstallName) >= sizeof plan.autoInstallName) __builtin_trap();
  for (const char* p = plan.productName; *p; ++p)
    if (static_cast<unsigned char>(*p) < 32) __builtin_trap();
  if (plan.autoInstallName[0] != 0 && !IsPlainFileName(plan.autoInstallName)) __builtin_trap();
  return 0;
}
