/*
 * Tests the archive writer by reading what it writes back through the launcher's PayloadArchive
 * and ScanPayload: the head, each entry's name, data, file time and mode, the layout of the solid
 * modes and the info text's bytes. Also checks that neither the number of workers nor an
 * EntryEncoded callback changes a byte of the archive.
 */
#include "encoder/archive_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/payload_archive.h"
#include "encoder/testing/sample_data.h"
#include "encoder/workers.h"
#include "launcher/launch_plan.h"
#include "support/file_time_info.h"

namespace {

std::vector<PackedFile> SampleFiles() {
  // The files cover a setup-information file giving the product name, an AutoInst_ name for the
  // plan, an empty file without a time, a non-ASCII ANSI name byte, and times whose high word is
  // all ones or zero.
  return {
      {"setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'D', 'r', 'a', 'v', 'i', 'x', '\r', '\n'},
       133000000000000000ull},
      {"install.exe", sample_data::BinaryLike(30000), 0xFFFFFFFF00000001ull},
      {"empty.txt", {}, std::nullopt},
      {"readme caf\xE9.txt", sample_data::EnglishLikeText(5000), 116444736000000000ull},
      {"AutoInst_Go.exe", sample_data::RandomBytes(777), 1},
  };
}

TEST(WriteArchive, EveryModeReadsBackThroughTheLauncher) {
  const std::vector<PackedFile> files = SampleFiles();
  for (uint32_t mode = 0; mode <= kHighestMode; ++mode) {
    const std::vector<uint8_t> archive = WriteArchive(files, mode);
    ASSERT_GE(archive.size(), 272u);
    // The head: the first entry's offset, 272, in four bytes, then 268 zero bytes up to it.
    EXPECT_EQ(ReadLittle32(archive.data()), 272u);
    EXPECT_EQ(std::vector<uint8_t>(archive.begin() + 4, archive.begin() + 272), std::vector<uint8_t>(268, 0));

    const PayloadArchive view{archive.data(), static_cast<int32_t>(archive.size())};
    for (size_t i = 0; i < files.size(); ++i) {
      char name[64];
      char info[128];
      int32_t size = 0;
      // The first read, without a data buffer, gets name, info text and decoded size; the second
      // reads into a buffer 10 bytes larger, trimmed to the size it reports.
      ASSERT_EQ(view.ReadEntry(static_cast<int32_t>(i), name, sizeof name, info, sizeof info, nullptr, &size), 1)
          << "mode " << mode << " entry " << i;
      EXPECT_EQ(name, files[i].name);
      ASSERT_EQ(size, static_cast<int32_t>(files[i].data.size()));
      std::vector<uint8_t> data(static_cast<size_t>(size) + 10, 0);
      view.ReadEntry(static_cast<int32_t>(i), nullptr, 0, nullptr, 0, data.data(), &size);
      data.resize(static_cast<size_t>(size));
      EXPECT_EQ(data, files[i].data) << "mode " << mode << " " << files[i].name;

      uint32_t low = 0, high = 0;
      // True only when the info text holds a time; the halves are joined back as high shifted 32
      // bits over low.
      const bool timed = ReadFileTimeInfo(info, 0, &low, &high);
      EXPECT_EQ(timed, files[i].lastWrite.has_value()) << files[i].name;
      if (files[i].lastWrite) {
        EXPECT_EQ((uint64_t{high} << 32) | low, *files[i].lastWrite) << files[i].name;
      }

      ArchiveEntry entry;
      ASSERT_EQ(view.InspectEntry(static_cast<int32_t>(i), &entry), EntryState::kPresent);
      EXPECT_EQ(entry.mode, mode);
    }
    // Reading one past the last entry returns 0.
    EXPECT_EQ(view.ReadEntry(static_cast<int32_t>(files.size()), nullptr, 0, nullptr, 0, nullptr, nullptr), 0)
        << "the last entry ends the archive";

    // The plan comes from setup.ist's Install= line and from the AutoInst_ file's name.
    const LaunchPlan plan = ScanPayload(view);
    EXPECT_STREQ(plan.productName, "Dravix");
    EXPECT_STREQ(plan.autoInstallName, "AutoInst_Go.exe");
  }
}

// One run, the setup information first on its own: the launcher reads its plan without the run, and
// every entry of the run through it.
TEST(WriteArchive, TheSolidModesMakeOneRunAfterTheSetupInformation) {
  std::vector<PackedFile> files = SampleFiles();
  // The upper-case extension checks the case-blind match, and big.dat gives the run a large
  // member.
  files.push_back({"second.IST", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'O', 't', 'h', 'e', 'r'}, std::nullopt});
  files.push_back({"big.dat", sample_data::Mixed(1'200'000), 1});
  // The setup information in the order given, then the others in the order given.
  const std::vector<size_t> order = {0, 5, 1, 2, 3, 4, 6};
  for (const uint32_t mode : {6u, 7u}) {
    const std::vector<uint8_t> archive = WriteArchive(files, mode);
    const PayloadArchive view{archive.data(), static_cast<int32_t>(archive.size())};
    for (size_t i = 0; i < order.size(); ++i) {
      const PackedFile& file = files[order[i]];
      ArchiveEntry entry;
      ASSERT_EQ(view.InspectEntry(static_cast<int32_t>(i), &entry), EntryState::kPresent);
      // Entries 0 and 1 are the two setup-information files in LZMA2, entry 2 starts the run and
      // the rest continue it, all with the solid mode's complement bit.
      const uint32_t expected = i < 2 ? kModeLzma2 : i == 2 ? kModeRun : kModeRun | kModeRunContinues;
      EXPECT_EQ(entry.mode, expected | (mode & kModeComplementedTexts)) << file.name;
      char name[64];
      int32_t size = static_cast<int32_t>(file.data.size());
      std::vector<uint8_t> data(file.data.size() + 10, 0);
      ASSERT_EQ(view.ReadEntry(static_cast<int32_t>(i), name, sizeof name, nullptr, 0, data.data(), &size), 1);
      EXPECT_EQ(name, file.name);
      data.resize(file.data.size());
      EXPECT_EQ(data, file.data) << file.name;
    }
    const LaunchPlan plan = ScanPayload(view);
    EXPECT_STREQ(plan.productName, "Dravix");
    EXPECT_STREQ(plan.autoInstallName, "AutoInst_Go.exe");
    Workers workers(3);
    EXPECT_EQ(WriteArchive(files, mode, workers), archive) << "the workers change nothing";
  }
}

TEST(WriteArchive, TheInfoTextIsTheFileTimeInTwoLines) {
  const std::vector<uint8_t> entry = EntryBytes({"a", {'x'}, 0x0000000100000002ull}, 0);
  // The header is 24 bytes and the name "a" one byte, so the info text starts at 25; its length is
  // the fifth header field, at offset 16.
  const std::string info(entry.begin() + 24 + 1, entry.begin() + 24 + 1 + ReadLittle32(entry.data() + 16));
  EXPECT_EQ(info, "\r\nDWCL=2\r\nDWCH=1");
}

TEST(WriteArchive, TheWorkersChangeNothing) {
  std::vector<PackedFile> files = SampleFiles();
  // A large mixed file and a long run of zeros give the encoders large inputs in every mode.
  files.push_back({"big.dat", sample_data::Mixed(1'200'000), 1});
  files.push_back({"zeros.bin", sample_data::Zeros(300000), std::nullopt});
  Workers workers(4);
  for (uint32_t mode = 0; mode <= kHighestMode; ++mode)
    EXPECT_EQ(WriteArchive(files, mode, workers), WriteArchive(files, mode)) << "mode " << mode;
}

TEST(WriteArchive, EachEncodedFileIsToldOnce) {
  const std::vector<PackedFile> files = SampleFiles();
  // Mode 3, complemented blocks, takes the per-file path; mode 7 the solid one, where setup
  // information and run files are told from different places.
  for (const uint32_t mode : {3u, 7u}) {
    Workers workers(3);
    std::mutex mutex;
    std::map<std::string, int> told;
    // The callback may run on several threads at once, hence the mutex around the map.
    const std::vector<uint8_t> archive = WriteArchive(files, mode, workers, [&](const PackedFile& file) {
      const std::lock_guard lock(mutex);
      ++told[file.name];
    });
    EXPECT_EQ(archive, WriteArchive(files, mode)) << "watching changes nothing";
    ASSERT_EQ(told.size(), files.size());
    for (const PackedFile& file : files) EXPECT_EQ(told[file.name], 1) << file.name;
  }
}

}  // namespace
