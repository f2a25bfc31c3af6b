#include "kelpack/address_space.h"

#include "archive/archive_format.h"
#include "archive/block_format.h"
#include "kelpack/archive_input.h"
#include "kelpack/archive_walk.h"

namespace {

// The extraction's block holds 10 bytes more than the data, each intermediate buffer kBlockSlack more.
constexpr uint64_t kEntrySlack = 10;

uint64_t MiBAbove(uint64_t bytes) { return (bytes + (1u << 20) - 1) >> 20; }

}  // namespace

uint64_t ExtractionMemory(const ArchiveEntry& entry) {
  const uint64_t size = static_cast<uint64_t>(entry.decodedSize);
  uint64_t memory = size + kEntrySlack;
  if ((entry.mode & kModeCompressedData) && entry.storedLength > 0) {
    const uint8_t flag = entry.stored[0];
    for (uint8_t stage : {CT_STAGE_PREFIX, CT_STAGE_LZ})
      if (flag & stage) memory += size + kBlockSlack;
  }
  return memory;
}

std::string X86AddressSpaceProblem(uint64_t launcherSize, const PayloadArchive& archive) {
  uint64_t largest = 0;
  std::string largestName;
  WalkEntries(archive, [&](int32_t, EntryState state, const ArchiveEntry& entry) {
    if (state == EntryState::kPresent && ExtractionMemory(entry) > largest) {
      largest = ExtractionMemory(entry);
      largestName = EntryNameText(entry);
    }
    return true;
  });
  if (launcherSize + largest <= kX86AddressSpace) return {};
  return "a 32-bit launcher could not extract this payload: it would need " +
         std::to_string(MiBAbove(launcherSize + largest)) + " MiB of its address space, " +
         std::to_string(largest >> 20) + " MiB of them to decode " + largestName + ", more than the " +
         std::to_string(kX86AddressSpace >> 20) +
         " MiB it can use; pack with --arch x64, or with --mode 1, whose entries need no decoding buffers";
}
