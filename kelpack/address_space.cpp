/*
 * Estimates how much address space a 32-bit launcher needs, and turns that into a refusal or a
 * warning. ExtractionMemory, RunMemory and TreeMemory each give what one entry, one run or a tree
 * holds at once. LargestExtraction walks the present entries and keeps the largest of these, with
 * a name for it. JudgeX86Launcher first checks that the image alone can be mapped. It then adds
 * the largest extraction to the image's size and compares the sum with the bound for 64-bit
 * Windows, then with the smaller one for 32-bit Windows.
 */
#include "kelpack/address_space.h"

#include "archive/archive_format.h"
#include "archive/block_format.h"
#include "archive/lzma2_run.h"
#include "archive/lzma2_stream.h"
#include "archive/tree_payload.h"
#include "kelpack/archive_input.h"
#include "kelpack/archive_walk.h"

namespace {

// The extraction's block holds 10 bytes more than the data, each intermediate buffer kBlockSlack more.
constexpr uint64_t kEntrySlack = 10;

// Rounds up to whole MiB: 1 byte gives 1, and 1 MiB + 1 byte gives 2.
uint64_t MiBAbove(uint64_t bytes) { return (bytes + (1u << 20) - 1) >> 20; }

// Stage flags are in a block's first stored byte, so a block with nothing stored has none. The
// prefix and LZ stages each add the decoded size plus kBlockSlack; any other flag adds nothing.
uint64_t IntermediateBuffers(const ArchiveEntry& entry) {
  const bool block = KindOf(entry.mode) == DataKind::kBlock && entry.storedLength > 0;
  if (!block) return 0;
  uint64_t memory = 0;
  for (uint8_t stage : {CT_STAGE_PREFIX, CT_STAGE_LZ})
    if (entry.stored[0] & stage) memory += static_cast<uint64_t>(entry.decodedSize) + kBlockSlack;
  return memory;
}

// The most that the extraction of one entry or run holds at once, and what holds it.
struct Largest {
  uint64_t memory = 0;
  std::string what;
  bool hasBuffers = false;  // a block's intermediate buffers, which --mode 5 or --mode 1 would spare
};

// A tree is judged as a whole, its run's window from the caller added in. Otherwise the comparison
// is strict, so of entries that need the same memory the first one keeps the name.
Largest LargestExtraction(const PayloadArchive& archive, uint64_t treeRunWindow) {
  Largest largest;
  if (IsTreeArchive(archive))
    return {TreeMemory(archive) + treeRunWindow, "the tree (its index, its folders and its run)", false};
  WalkEntries(archive, [&](int32_t index, EntryState state, const ArchiveEntry& entry) {
    if (state != EntryState::kPresent) return true;
    const DataKind kind = KindOf(entry.mode);
    // A continuing entry has no memory of its own: its run's window was counted at the run's
    // start.
    if (kind == DataKind::kRunContinued) return true;
    const uint64_t memory =
        kind == DataKind::kRunStart ? RunMemory(archive, entry, index) : ExtractionMemory(entry);
    if (memory > largest.memory) {
      largest.memory = memory;
      largest.what = kind == DataKind::kRunStart ? "the run that starts with " + EntryNameText(entry)
                                                 : EntryNameText(entry);
      // Only the largest entry's buffers count, since only they decide whether another mode is
      // offered.
      largest.hasBuffers = IntermediateBuffers(entry) > 0;
    }
    return true;
  });
  return largest;
}

}  // namespace

uint64_t ExtractionMemory(const ArchiveEntry& entry) {
  // A run's members decode through the run's window, which RunMemory counts once for the whole
  // run.
  if (IsRunMember(entry.mode)) return 0;
  // A plain entry of 1000 bytes needs 1000 + 10 = 1010.
  return static_cast<uint64_t>(entry.decodedSize) + kEntrySlack + IntermediateBuffers(entry);
}

uint64_t RunMemory(const PayloadArchive& archive, const ArchiveEntry& first, int32_t firstIndex) {
  // A first entry too short for the dictionary byte is refused by the decoder before any window.
  if (first.storedLength < kLzma2HeaderBytes) return 0;
  // The second stored byte gives the dictionary size.
  const uint32_t dictionary = Lzma2DictionarySize(first.stored[1]);
  // WindowSize takes both the dictionary and the run's total output, so a short run needs no full
  // dictionary's window.
  return RunDecoder::WindowSize(dictionary, RunSize(archive, first, firstIndex));
}

uint64_t TreeMemory(const PayloadArchive& archive) {
  // The index stays decoded, beside the table of its folders, while the run is decoded.
  ArchiveEntry index{};
  // No present index, or a negative size, counts as nothing.
  if (archive.InspectEntry(0, &index) != EntryState::kPresent || index.decodedSize < 0) return 0;
  TreePayload tree;
  tree.Open(archive);
  uint64_t memory =
      static_cast<uint64_t>(index.decodedSize) + uint64_t{tree.index().FolderCount()} * sizeof(TreeFolder);
  ArchiveEntry first{};
  // Counted only when entry 1 is present and is tree data; an archive given up to its index alone
  // has no such entry, and the caller's treeRunWindow counts the run instead.
  if (archive.InspectEntry(1, &first) == EntryState::kPresent && first.mode == kModeTreeData)
    memory += RunMemory(archive, first, 1);
  return memory;
}

X86Verdict JudgeX86Launcher(uint64_t mappedSize, const PayloadArchive& archive, uint64_t treeRunWindow) {
  const std::string x64 = "; pack with --arch x64";
  // Refused before the payload is looked at: an image of 1400 MiB cannot be mapped, whatever it
  // carries.
  if (mappedSize > kX86LargestImage)
    return {"a 32-bit launcher of " + std::to_string(MiBAbove(mappedSize)) +
                " MiB could not start: Windows maps the whole launcher in one range of its address space, and a "
                "32-bit program finds no free range larger than " +
                std::to_string(kX86LargestImage >> 20) + " MiB" + x64,
            {}};
  const Largest largest = LargestExtraction(archive, treeRunWindow);
  const uint64_t needed = mappedSize + largest.memory;
  const std::string need = "it would need " + std::to_string(MiBAbove(needed)) + " MiB of its address space, " +
                           std::to_string(largest.memory >> 20) + " MiB of them to decode " + largest.what;
  // The image and the largest extraction together, against 3 GiB.
  if (needed > kX86AddressSpace)
    // Another mode helps only an entry that a block's intermediate buffers make too large.
    return {"a 32-bit launcher could not extract this payload: " + need + ", more than the " +
                std::to_string(kX86AddressSpace >> 20) + " MiB it can use" + x64 +
                (largest.hasBuffers ? ", or with --mode 5 or --mode 1, whose entries need no decoding buffers" : ""),
            {}};
  // Fits in 3 GiB but not in 2 GiB − 256 MiB = 1792 MiB: it runs only on 64-bit Windows.
  if (needed > kX86AddressSpaceOn32BitWindows)
    return {{},
            "this 32-bit launcher will run only on 64-bit Windows: " + need + ", more than the " +
                std::to_string(kX86AddressSpaceOn32BitWindows >> 20) +
                " MiB a program can use on 32-bit Windows, which gives it 2 GiB in all" + x64 +
                " for a launcher of 64-bit Windows only, or leave it so"};
  // Both strings empty: the launcher starts on any Windows.
  return {};
}
