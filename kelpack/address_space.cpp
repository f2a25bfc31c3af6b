#include "kelpack/address_space.h"

#include "archive/archive_format.h"
#include "archive/block_format.h"
#include "kelpack/archive_input.h"
#include "kelpack/archive_walk.h"

namespace {

// The extraction's block holds 10 bytes more than the data, each intermediate buffer kBlockSlack more.
constexpr uint64_t kEntrySlack = 10;

uint64_t MiBAbove(uint64_t bytes) { return (bytes + (1u << 20) - 1) >> 20; }

uint64_t IntermediateBuffers(const ArchiveEntry& entry) {
  const bool block = (entry.mode & kModeCompressedData) && entry.mode <= kHighestMode && entry.storedLength > 0;
  if (!block) return 0;
  uint64_t memory = 0;
  for (uint8_t stage : {CT_STAGE_PREFIX, CT_STAGE_LZ})
    if (entry.stored[0] & stage) memory += static_cast<uint64_t>(entry.decodedSize) + kBlockSlack;
  return memory;
}

}  // namespace

uint64_t ExtractionMemory(const ArchiveEntry& entry) {
  return static_cast<uint64_t>(entry.decodedSize) + kEntrySlack + IntermediateBuffers(entry);
}

std::string X86AddressSpaceProblem(uint64_t launcherSize, const PayloadArchive& archive) {
  uint64_t largest = 0;
  bool largestHasBuffers = false;
  std::string largestName;
  WalkEntries(archive, [&](int32_t, EntryState state, const ArchiveEntry& entry) {
    if (state == EntryState::kPresent && ExtractionMemory(entry) > largest) {
      largest = ExtractionMemory(entry);
      largestHasBuffers = IntermediateBuffers(entry) > 0;
      largestName = EntryNameText(entry);
    }
    return true;
  });
  if (launcherSize + largest <= kX86AddressSpace) return {};
  // Another mode helps only an entry that a block's intermediate buffers make too large.
  return "a 32-bit launcher could not extract this payload: it would need " +
         std::to_string(MiBAbove(launcherSize + largest)) + " MiB of its address space, " +
         std::to_string(largest >> 20) + " MiB of them to decode " + largestName + ", more than the " +
         std::to_string(kX86AddressSpace >> 20) + " MiB it can use; pack with --arch x64" +
         (largestHasBuffers ? ", or with --mode 5 or --mode 1, whose entries need no decoding buffers" : "");
}
