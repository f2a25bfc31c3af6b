// The 32-bit launcher's address space: entries declare sizes far beyond their tiny stored data, so that
// gigabyte payloads are judged without a gigabyte in memory.
#include "kelpack/address_space.h"

#include <gtest/gtest.h>

#include "archive/block_format.h"
#include "archive/lzma2_run.h"
#include "archive/testing/archive_builder.h"
#include "encoder/testing/sample_data.h"
#include "encoder/tree_writer.h"
#include "encoder/workers.h"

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
      {6, CT_STAGE_PREFIX | CT_STAGE_LZ, 0},  // a run's entries decode through the run's window
      {15, CT_STAGE_LZ, 0},
      {8, CT_STAGE_PREFIX | CT_STAGE_LZ, 1000 + 10},  // a mode the launcher does not read: no decoding
  };
  for (const Case& c : cases) {
    const Archive archive({Entry("a", 1000, c.mode, c.stages)});
    ArchiveEntry entry{};
    ASSERT_EQ(archive.view().InspectEntry(0, &entry), EntryState::kPresent);
    EXPECT_EQ(ExtractionMemory(entry), c.memory) << "mode " << c.mode << " stages " << int{c.stages};
  }
}

// A run of entries: the first starts with the filter byte and the dictionary byte (24: 16 MiB).
std::vector<TestEntry> RunOf(int32_t entrySize, int count) {
  std::vector<TestEntry> run;
  for (int i = 0; i < count; ++i) {
    TestEntry entry = Entry("part" + std::to_string(i), entrySize, i == 0 ? 6 : 14);
    entry.stored = i == 0 ? Bytes{0x00, 24, 0x01} : Bytes{0x01};
    run.push_back(entry);
  }
  return run;
}

enum class Verdict { kStarts, kOnly64BitWindows, kRefused };

Verdict Judge(uint64_t mappedSize, const Archive& archive, std::string* said = nullptr) {
  const X86Verdict verdict = JudgeX86Launcher(mappedSize, archive.view());
  if (said) *said = verdict.refusal + verdict.warning;
  return !verdict.refusal.empty() ? Verdict::kRefused
         : !verdict.warning.empty() ? Verdict::kOnly64BitWindows
                                    : Verdict::kStarts;
}

TEST(AddressSpace, TheLauncherAndWhatItDecodesAtOnceMustFit) {
  const uint64_t launcher = 1 << 20;
  struct Case {
    std::vector<TestEntry> entries;
    uint64_t mappedSize;
    Verdict verdict;
  } const cases[] = {
      {{Entry("plain.bin", 100 << 20, 0)}, launcher, Verdict::kStarts},
      {{Entry("plain.bin", INT32_MAX - 16, 0)}, launcher, Verdict::kOnly64BitWindows},
      {{Entry("runs.bin", INT32_MAX - 16, 2, CT_STAGE_RUNS)}, launcher, Verdict::kOnly64BitWindows},
      {{Entry("lz.bin", kLarge, 2, CT_STAGE_LZ)}, launcher, Verdict::kOnly64BitWindows},
      {{Entry("small.txt", 10, 0), Entry("big.bin", kLarge, 2, CT_STAGE_PREFIX | CT_STAGE_LZ)}, launcher,
       Verdict::kRefused},
      {{Entry("lz.bin", kLarge, 2, CT_STAGE_LZ)}, 700ull << 20, Verdict::kRefused},  // the mapped launcher counts
      {{Entry("lzma2.bin", INT32_MAX - 16, 4)}, 1000ull << 20, Verdict::kOnly64BitWindows},
      {{Entry("tiny.txt", 10, 0)}, kX86LargestImage, Verdict::kStarts},
      {{Entry("tiny.txt", 10, 0)}, kX86LargestImage + 1, Verdict::kRefused},  // no range holds the image
      // A run's window is bounded by its dictionary, whatever its entries decode to.
      {RunOf(INT32_MAX - 16, 3), 1000ull << 20, Verdict::kStarts},
      {RunOf(INT32_MAX - 16, 3), kX86LargestImage + 1, Verdict::kRefused},
  };
  for (const Case& c : cases) {
    const Archive archive(c.entries);
    std::string said;
    EXPECT_EQ(Judge(c.mappedSize, archive, &said), c.verdict) << c.entries.back().name << ": " << said;
  }
}

TEST(AddressSpace, ARunTakesTwiceItsDictionaryOrItsOutputWhenLess) {
  for (const auto& [entrySize, window] : {std::pair<int32_t, uint64_t>{1000, 3000},
                                          {INT32_MAX - 16, RunDecoder::WindowSize(16u << 20, ~0ull)}}) {
    const Archive archive(RunOf(entrySize, 3));
    ArchiveEntry first{};
    ASSERT_EQ(archive.view().InspectEntry(0, &first), EntryState::kPresent);
    EXPECT_EQ(RunMemory(archive.view(), first, 0), window);
  }
  EXPECT_LT(RunDecoder::WindowSize(16u << 20, ~0ull), 40u << 20);
}

TEST(AddressSpace, TheBoundsAreExactAndEachSentenceSaysWhatToDo) {
  const Archive archive({Entry("setup data.bin", kLarge, 3, CT_STAGE_LZ)});
  ArchiveEntry entry{};
  ASSERT_EQ(archive.view().InspectEntry(0, &entry), EntryState::kPresent);
  const uint64_t memory = ExtractionMemory(entry);
  std::string said;
  EXPECT_EQ(Judge(kX86AddressSpace - memory, archive), Verdict::kOnly64BitWindows);
  EXPECT_EQ(Judge(kX86AddressSpace - memory + 1, archive, &said), Verdict::kRefused);
  for (const char* words : {"setup data.bin", "--arch x64", "--mode 5 or --mode 1", "3072 MiB it can use"})
    EXPECT_NE(said.find(words), std::string::npos) << said;

  const Archive small({Entry("data.cab", 1 << 30, 0)});
  const uint64_t smallMemory = (1ull << 30) + 10;
  EXPECT_EQ(Judge(kX86AddressSpaceOn32BitWindows - smallMemory, small), Verdict::kStarts);
  EXPECT_EQ(Judge(kX86AddressSpaceOn32BitWindows - smallMemory + 1, small, &said), Verdict::kOnly64BitWindows);
  for (const char* words : {"data.cab", "only on 64-bit Windows", "--arch x64", "1792 MiB"})
    EXPECT_NE(said.find(words), std::string::npos) << said;

  EXPECT_EQ(Judge(1400ull << 20, small, &said), Verdict::kRefused);
  for (const char* words : {"1400 MiB could not start", "1020 MiB", "--arch x64"})
    EXPECT_NE(said.find(words), std::string::npos) << said;
}

// A tree's extraction holds its decoded index, 12 bytes for each of its folders and its run's window (here
// the run's whole output, smaller than twice its dictionary) at once.
TEST(AddressSpace, ATreeHoldsItsIndexItsFoldersAndItsRunAtOnce) {
  const std::vector<TreeFileIn> files = {{"setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'X'}, std::nullopt},
                                         {"bin/app.dll", sample_data::BinaryLike(60000), std::nullopt},
                                         {"bin/sub/data.txt", sample_data::EnglishLikeText(40000), std::nullopt}};
  const std::vector<std::string> folders = {"empty"};
  Workers workers(1);
  const Bytes bytes = WriteTreeArchive(files, folders, workers);
  const PayloadArchive tree{bytes.data(), static_cast<int32_t>(bytes.size())};
  EXPECT_EQ(TreeMemory(tree), TreeIndexBytes(files, folders).size() + 3 * 12 + 100000);
}

// Another mode cannot make an entry that needs no decoding buffers smaller: only --arch x64 is offered.
TEST(AddressSpace, NoOtherModeIsOfferedWhereNoneWouldHelp) {
  for (uint32_t mode : {0u, 4u, 5u}) {
    const Archive archive({Entry("big.bin", INT32_MAX - 16, mode)});
    std::string said;
    EXPECT_NE(Judge(1000ull << 20, archive, &said), Verdict::kStarts);
    EXPECT_NE(said.find("--arch x64"), std::string::npos) << said;
    EXPECT_EQ(said.find("--mode"), std::string::npos) << said;
  }
}

}  // namespace
