// The 32-bit launcher's address space: entries declare sizes far beyond their tiny stored data, so that
// gigabyte payloads are judged without a gigabyte in memory.
#include "kelpack/address_space.h"

#include <gtest/gtest.h>

#include "archive/block_format.h"
#include "archive/testing/archive_builder.h"

namespace {

using testing_archive::Bytes;
using testing_archive::TestEntry;

constexpr uint64_t kGiB = 1ull << 30;
constexpr int32_t kLarge = static_cast<int32_t>(kGiB + kGiB / 5);  // 1.2 GiB

// An entry of decodedSize bytes stored as a block whose flag names `stages` (mode bit 2), as LZMA2 data
// (modes 4 and 5: the x86 filter byte, a dictionary byte) or plain.
TestEntry Entry(const std::string& name, int32_t decodedSize, uint32_t mode, uint8_t stages = 0) {
  TestEntry entry;
  entry.name = name;
  entry.mode = mode;
  entry.decodedSize = decodedSize;
  entry.stored = mode & 2 ? Bytes{stages, 0x01, 0x02} : mode & 4 ? Bytes{0x01, 0x16, 0xE0} : Bytes{'d'};
  return entry;
}

struct Archive {
  explicit Archive(const std::vector<TestEntry>& entries) : bytes(testing_archive::ArchiveBytes(entries)) {}
  PayloadArchive view() const { return {bytes.data(), static_cast<int32_t>(bytes.size())}; }
  Bytes bytes;
};

TEST(AddressSpace, EachIntermediateBufferCountsOnceMore) {
  struct Case {
    uint32_t mode;
    uint8_t stages;
    uint64_t memory;
  } const cases[] = {
      {0, 0, 1000 + 10},
      {1, 0, 1000 + 10},
      {2, CT_STAGE_RUNS, 1000 + 10},
      {2, CT_STAGE_LZ, 2000 + 10 + 256},
      {3, CT_STAGE_PREFIX, 2000 + 10 + 256},
      {2, CT_STAGE_PREFIX | CT_STAGE_LZ | CT_STAGE_RUNS, 3000 + 10 + 512},
      {4, 0, 1000 + 10},  // LZMA2 decodes straight into the entry's block
      {5, 0, 1000 + 10},
      {6, CT_STAGE_PREFIX | CT_STAGE_LZ, 1000 + 10},  // a mode the launcher does not read: no decoding
      {7, CT_STAGE_LZ, 1000 + 10},
  };
  for (const Case& c : cases) {
    const Archive archive({Entry("a", 1000, c.mode, c.stages)});
    ArchiveEntry entry{};
    ASSERT_EQ(archive.view().InspectEntry(0, &entry), EntryState::kPresent);
    EXPECT_EQ(ExtractionMemory(entry), c.memory) << "mode " << c.mode << " stages " << int{c.stages};
  }
}

TEST(AddressSpace, TheLauncherAndItsLargestEntryMustFitIn3GiB) {
  const uint64_t launcher = 1 << 20;
  struct Case {
    std::vector<TestEntry> entries;
    uint64_t launcherSize;
    bool fits;
  } const cases[] = {
      {{Entry("plain.bin", INT32_MAX - 16, 0)}, launcher, true},
      {{Entry("runs.bin", INT32_MAX - 16, 2, CT_STAGE_RUNS)}, launcher, true},
      {{Entry("lz.bin", kLarge, 2, CT_STAGE_LZ)}, launcher, true},
      {{Entry("small.txt", 10, 0), Entry("big.bin", kLarge, 2, CT_STAGE_PREFIX | CT_STAGE_LZ)}, launcher, false},
      {{Entry("lz.bin", kLarge, 2, CT_STAGE_LZ)}, 700ull << 20, false},  // the mapped launcher counts too
      {{Entry("lzma2.bin", INT32_MAX - 16, 5)}, launcher, true},
      {{Entry("lzma2.bin", INT32_MAX - 16, 4)}, 1100ull << 20, false},
  };
  for (const Case& c : cases) {
    const Archive archive(c.entries);
    const std::string problem = X86AddressSpaceProblem(c.launcherSize, archive.view());
    EXPECT_EQ(problem.empty(), c.fits) << c.entries.back().name << ": " << problem;
  }
}

TEST(AddressSpace, TheLimitIsExactAndTheRefusalSaysWhatToDo) {
  const Archive archive({Entry("setup data.bin", kLarge, 3, CT_STAGE_LZ)});
  ArchiveEntry entry{};
  ASSERT_EQ(archive.view().InspectEntry(0, &entry), EntryState::kPresent);
  const uint64_t memory = ExtractionMemory(entry);
  EXPECT_EQ(X86AddressSpaceProblem(kX86AddressSpace - memory, archive.view()), "");
  const std::string problem = X86AddressSpaceProblem(kX86AddressSpace - memory + 1, archive.view());
  EXPECT_NE(problem.find("setup data.bin"), std::string::npos) << problem;
  EXPECT_NE(problem.find("--arch x64"), std::string::npos) << problem;
  EXPECT_NE(problem.find("--mode 5 or --mode 1"), std::string::npos) << problem;
  EXPECT_NE(problem.find("3072 MiB it can use"), std::string::npos) << problem;
}

// Another mode cannot make an entry that needs no decoding buffers smaller: only --arch x64 is offered.
TEST(AddressSpace, NoOtherModeIsOfferedWhereNoneWouldHelp) {
  for (uint32_t mode : {0u, 4u, 5u}) {
    const Archive archive({Entry("big.bin", INT32_MAX - 16, mode)});
    const std::string problem = X86AddressSpaceProblem(1100ull << 20, archive.view());
    EXPECT_NE(problem.find("pack with --arch x64"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("--mode"), std::string::npos) << problem;
  }
}

}  // namespace
