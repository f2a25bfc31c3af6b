// Runs whose one stream liblzma's raw encoder wrote over the files in order, each file's chunks ended
// where it ends: the run decoder gives back every file, entry by entry, through a window that slides;
// a run broken anywhere is refused at the entry where it breaks, as liblzma refuses the stream.
#include "archive/lzma2_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/testing/archive_builder.h"
#include "archive/testing/liblzma_oracle.h"
#include "framework/testing/report_recorder.h"
#include "framework/report_sinks.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_archive::ArchiveBytes;
using testing_archive::TestEntry;

class Collector : public ChunkSink {
 public:
  bool Take(const uint8_t* bytes, size_t size) override {
    this->bytes.insert(this->bytes.end(), bytes, bytes + size);
    return true;
  }
  Bytes bytes;
};

Bytes Random(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  return bytes;
}

Bytes Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"setup ", "launcher ", "dictionary ", "window ", "run ", "entry ", "\r\n"};
  std::string text;
  while (text.size() < size) text += kWords[((seed = seed * 1103515245 + 12345) >> 16) % 7];
  return Bytes(text.begin(), text.begin() + static_cast<ptrdiff_t>(size));
}

// Files whose matches reach across files, and further back than a 64 KiB dictionary: the same random
// block twice, far apart; an empty file; text; a file larger than the dictionary.
std::vector<Bytes> SampleFiles() {
  const Bytes block = Random(40000, 7);
  std::vector<Bytes> files = {Text(5000, 1), block, {}, Random(300000, 3), Text(2500000, 4), block,
                              Random(1500000, 5), Text(70000, 6)};
  files.push_back(Bytes(files[4].begin() + 1000, files[4].begin() + 200000));
  return files;
}

std::vector<TestEntry> RunEntries(const std::vector<Bytes>& parts, const std::vector<Bytes>& files) {
  std::vector<TestEntry> entries;
  for (size_t i = 0; i < parts.size(); ++i) {
    TestEntry entry;
    entry.name = "file" + std::to_string(i);
    entry.stored = parts[i];
    entry.mode = i == 0 ? kModeRun | kModeComplementedTexts : kModeRun | kModeRunContinues | kModeComplementedTexts;
    entry.decodedSize = static_cast<int32_t>(files[i].size());
    entries.push_back(entry);
  }
  return entries;
}

struct Decoded {
  std::vector<int32_t> errors;
  std::vector<Bytes> files;
  std::vector<bool> held;  // EntryBytes held the entry's bytes
};

// The entries decoded as a reader walks them: the run's size first, then each entry, last when the
// next does not continue the run.
Decoded DecodeAll(const Bytes& archiveBytes) {
  const PayloadArchive archive{archiveBytes.data(), static_cast<int32_t>(archiveBytes.size())};
  uint64_t runSize = 0;
  EntryWalk sizes(archive);
  ArchiveEntry entry;
  while (sizes.Next(&entry) == EntryState::kPresent) runSize += static_cast<uint64_t>(entry.decodedSize);
  Decoded decoded;
  RunDecoder run;
  EntryWalk walk(archive);
  while (walk.Next(&entry) == EntryState::kPresent) {
    Collector collector;
    decoded.errors.push_back(run.Decode(entry, !walk.NextContinuesRun(), runSize, &collector));
    decoded.held.push_back(run.EntryBytes() &&
                           Bytes(run.EntryBytes(), run.EntryBytes() + entry.decodedSize) == collector.bytes);
    decoded.files.push_back(collector.bytes);
  }
  return decoded;
}

TEST(RunDecoder, RunsThatLiblzmaWroteGiveBackEveryFile) {
  const std::vector<Bytes> files = SampleFiles();
  for (const uint32_t dictionary : {uint32_t{64} << 10, uint32_t{8} << 20}) {
    liblzma_oracle::Options options;
    options.dictionarySize = dictionary;
    const Decoded decoded = DecodeAll(ArchiveBytes(RunEntries(liblzma_oracle::RunParts(files, options), files)));
    ASSERT_EQ(decoded.files.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(decoded.errors[i], CT_OK) << dictionary << " file " << i;
      EXPECT_TRUE(decoded.files[i] == files[i]) << dictionary << " file " << i;
      // The window is twice the dictionary and a chunk: a file no larger than the dictionary is in it.
      if (files[i].size() <= dictionary) {
        EXPECT_TRUE(decoded.held[i]) << dictionary << " file " << i;
      }
    }
  }
}

TEST(RunDecoder, ReadEntryDecodesTheRunUpToTheEntry) {
  const std::vector<Bytes> files = SampleFiles();
  liblzma_oracle::Options options;
  options.dictionarySize = 64 << 10;
  const Bytes archiveBytes = ArchiveBytes(RunEntries(liblzma_oracle::RunParts(files, options), files));
  const PayloadArchive archive{archiveBytes.data(), static_cast<int32_t>(archiveBytes.size())};
  for (const int32_t index : {0, 5, 8}) {
    Bytes data(files[static_cast<size_t>(index)].size() + 10, 0);
    int32_t size = static_cast<int32_t>(data.size());
    char name[16];
    ASSERT_EQ(archive.ReadEntry(index, name, sizeof name, nullptr, 0, data.data(), &size), 1);
    EXPECT_EQ(std::string(name), "file" + std::to_string(index));
    data.resize(static_cast<size_t>(size));
    EXPECT_TRUE(data == files[static_cast<size_t>(index)]) << index;
  }
}

TEST(RunDecoder, ABrokenRunIsRefusedWhereItBreaksAndLiblzmaRefusesItToo) {
  const std::vector<Bytes> files = {Text(30000, 1), Random(20000, 2), Text(40000, 3), Random(10000, 4)};
  const std::vector<Bytes> parts = liblzma_oracle::RunParts(files, {});
  struct Case {
    std::string what;
    std::vector<Bytes> parts;
    std::vector<int32_t> errors;
    bool liblzmaAccepts;  // the stream put together, whatever the entries' boundaries
  };
  std::vector<Case> cases;
  cases.push_back({"as written", parts, {0, 0, 0, 0}, true});
  {
    std::vector<Bytes> moved = parts;
    moved[0].push_back(moved[1].front());
    moved[1].erase(moved[1].begin());
    cases.push_back({"a boundary one byte late", moved, {CT_ERR_RUN_ENTRY_LONG, CT_ERR_RUN_BROKEN, CT_ERR_RUN_BROKEN,
                                                          CT_ERR_RUN_BROKEN}, true});
  }
  {
    std::vector<Bytes> noEnd = parts;
    noEnd[3].pop_back();
    cases.push_back({"no end marker", noEnd, {0, 0, 0, CT_ERR_LZMA2_NO_END}, false});
  }
  {
    std::vector<Bytes> filtered = parts;
    filtered[0][0] = kLzma2FilterX86;
    cases.push_back({"a filter", filtered, {CT_ERR_RUN_FILTER, CT_ERR_RUN_BROKEN, CT_ERR_RUN_BROKEN,
                                            CT_ERR_RUN_BROKEN}, true});
  }
  {
    std::vector<Bytes> damaged = parts;
    damaged[2][damaged[2].size() / 2] ^= 0x20;
    cases.push_back({"a damaged byte in the third entry", damaged, {0, 0, -1, CT_ERR_RUN_BROKEN}, false});
  }
  for (const Case& c : cases) {
    ReportRecorder quiet(kReportArchive);
    const Decoded decoded = DecodeAll(ArchiveBytes(RunEntries(c.parts, files)));
    for (size_t i = 0; i < files.size(); ++i) {
      if (c.errors[i] < 0) {
        EXPECT_NE(decoded.errors[i], CT_OK) << c.what << " entry " << i;
      } else {
        EXPECT_EQ(decoded.errors[i], c.errors[i]) << c.what << " entry " << i;
      }
      if (decoded.errors[i] == CT_OK) {
        EXPECT_TRUE(decoded.files[i] == files[i]) << c.what << " entry " << i;
      }
    }
    Bytes stored = c.parts[0];
    size_t total = 0;
    for (size_t i = 1; i < c.parts.size(); ++i) stored.insert(stored.end(), c.parts[i].begin(), c.parts[i].end());
    for (const Bytes& file : files) total += file.size();
    stored[0] = 0;  // liblzma is given the stream as it is, without a filter
    EXPECT_EQ(liblzma_oracle::DecodeStoredData(stored, static_cast<int32_t>(total)).has_value(), c.liblzmaAccepts)
        << c.what;
  }
}

TEST(RunDecoder, AnEntryThatContinuesNoRun) {
  const std::vector<Bytes> files = {Text(3000, 1), Text(2000, 2)};
  std::vector<TestEntry> entries = RunEntries(liblzma_oracle::RunParts(files, {}), files);
  entries[0].mode = kModeRun | kModeRunContinues;
  const Decoded decoded = DecodeAll(ArchiveBytes(entries));
  EXPECT_EQ(decoded.errors, (std::vector<int32_t>{CT_ERR_RUN_NOT_STARTED, CT_ERR_RUN_NOT_STARTED}));
}

}  // namespace
