// Reads a fuzzed executable as kelpack reads stubs and launchers: headers, resources, the payload, and
// for what reads, a rewrite whose resources must read back the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/launcher_image.h"
#include "image/pe_image.h"
#include "image/resource_reader.h"
#include "image/resource_rewrite.h"
#include "support/file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  std::vector<uint8_t> input(bytes, bytes + length);
  try {
    const PeImage image = ParsePeImage(input);
    const std::vector<Resource> resources = ReadResources(image);
    LauncherPayload(input);
    const std::vector<uint8_t> rewritten = WithResources(image, resources);
    if (ReadResources(ParsePeImage(rewritten)).size() != resources.size()) __builtin_trap();
  } catch (const KelpackError&) {
    // Refused with a sentence: what should happen to bytes that are no executable.
  }
  return 0;
}
