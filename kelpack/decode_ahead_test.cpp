// Entries decoded on worker threads come back to the caller in order, each with what DecodeEntryData
// makes of it alone, whatever the number of threads and however little may wait ahead.
#include "kelpack/decode_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/testing/archive_builder.h"
#include "archive/testing/lzma_stream_writer.h"
#include "encoder/archive_writer.h"
#include "encoder/testing/sample_data.h"

namespace {

using testing_archive::Bytes;
using testing_archive::TestEntry;

// Builds a mode-4 entry whose stored data is an LZMA2 stream the writer makes from the text as
// literals, with a decoded size equal to the text's length.
TestEntry Lzma2Entry(const std::string& name, const std::string& text) {
  lzma_writer::Lzma2Writer writer;
  writer.Lzma(3, lzma_writer::Literals(testing_archive::ToBytes(text)));
  writer.End();
  TestEntry entry;
  entry.name = name;
  entry.mode = 4;
  entry.stored = writer.StoredData(0);
  entry.decodedSize = static_cast<int32_t>(text.size());
  return entry;
}

// Plain entries of many sizes, LZMA2 ones, one whose data does not decode and one with a wrong checkword.
std::vector<TestEntry> Entries() {
  // Every third entry (0, 3, ... 39) is LZMA2 holding i*7+1 copies of one letter. The others are
  // plain, holding i*1000 'x' bytes, with the last argument alternating with i%2. So entry 0
  // decodes to 1 byte and entry 1 to 1000, which the last test relies on.
  std::vector<TestEntry> entries;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "file" + std::to_string(i);
    if (i % 3 == 0) {
      entries.push_back(Lzma2Entry(name, std::string(static_cast<size_t>(i) * 7 + 1, static_cast<char>('a' + i % 26))));
    } else {
      entries.push_back(testing_archive::PlainEntry(name, std::string(static_cast<size_t>(i) * 1000, 'x'), i % 2));
    }
  }
  // Entry 9 is an LZMA2 one of 64 bytes that now claims 65, so its decoding must report a problem.
  entries[9].decodedSize += 1;  // LZMA2 data one byte short of its decoded size
  // Entry 20 is plain (20000 bytes). This checkword makes it not intact, so its data is refused
  // before any copying.
  entries[20].checkword = 1;
  return entries;
}

// Each case compares DecodeAhead's result with a lone DecodeEntryData call. An allowance of 1 byte
// lets only the first undone entry (or one with nothing ahead) proceed, which forces lockstep
// decoding; 64 MiB lets everything run ahead.
TEST(DecodeAhead, GivesEachEntryAsDecodedAloneInOrder) {
  const Bytes bytes = testing_archive::ArchiveBytes(Entries());
  const PayloadArchive archive{bytes.data(), static_cast<int32_t>(bytes.size())};
  std::vector<ArchiveEntry> entries(Entries().size());
  for (size_t i = 0; i < entries.size(); ++i)
    ASSERT_EQ(archive.InspectEntry(static_cast<int32_t>(i), &entries[i]), EntryState::kPresent);
  std::vector<const ArchiveEntry*> present;
  std::vector<bool> wanted;
  for (size_t i = 0; i < entries.size(); ++i) {
    present.push_back(&entries[i]);
    // The entries not wanted are 5, 12, 19, 26 and 33.
    wanted.push_back(i % 7 != 5);
  }

  for (const unsigned threads : {1u, 2u, 8u}) {
    for (const uint64_t ahead : {uint64_t{1}, uint64_t{5000}, DecodeAhead::kAheadBytes}) {
      const std::string what = std::to_string(threads) + " threads, " + std::to_string(ahead) + " bytes ahead";
      DecodeAhead decoded(archive, present, wanted, threads, ahead);
      for (size_t i = 0; i < wanted.size(); ++i) {
        // Entries 5, 19 and 33 are never taken. Entries 12 and 26 are not wanted but are still
        // taken, and must come back with no buffer and no problem.
        if (i % 14 == 5) continue;  // a left-out entry that is null
        const EntryData data = decoded.Take(i);
        if (!wanted[i]) {
          EXPECT_EQ(data.buffer, nullptr) << what << ", entry " << i;
          EXPECT_TRUE(data.problem.empty()) << what << ", entry " << i;
          continue;
        }
        // Decoding alone, on this thread with a fresh buffer, gives the expected problem text too,
        // so the damaged entries 9 and 20 must fail the same way.
        const EntryData alone = DecodeEntryData(entries[i]);
        EXPECT_EQ(data.problem, alone.problem) << what << ", entry " << i;
        EXPECT_TRUE(std::equal(data.bytes().begin(), data.bytes().end(), alone.bytes().begin(), alone.bytes().end()))
            << what << ", entry " << i;
      }
    }
  }
  // These checks make sure the damaged entries really fail, so the equalities above do not pass
  // merely by comparing empty results.
  EXPECT_NE(DecodeEntryData(entries[9]).problem, "");
  EXPECT_EQ(DecodeEntryData(entries[20]).problem, "the checkword does not match");
}

// A run's entries come back in order too, each its own file's bytes, also when one before is not wanted.
TEST(DecodeAhead, GivesARunsEntriesInOrder) {
  std::vector<PackedFile> files;
  for (int i = 0; i < 30; ++i)
    files.push_back({"f" + std::to_string(i), sample_data::Mixed(static_cast<size_t>(i) * 3000, static_cast<uint32_t>(i)), {}});
  const Bytes bytes = WriteArchive(files, 7);
  const PayloadArchive archive{bytes.data(), static_cast<int32_t>(bytes.size())};
  std::vector<ArchiveEntry> entries(files.size());
  std::vector<const ArchiveEntry*> present;
  std::vector<bool> wanted;
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(archive.InspectEntry(static_cast<int32_t>(i), &entries[i]), EntryState::kPresent);
    present.push_back(&entries[i]);
    // Entries 1, 5, 9 and so on are not wanted. A run still decodes them through its stream, so
    // the wanted entries after them come out right.
    wanted.push_back(i % 4 != 1);
  }
  for (const unsigned threads : {1u, 2u, 8u}) {
    // An allowance of 10000 bytes is smaller than most files here (up to 87000 bytes), so mostly
    // only the first undone entry may decode.
    DecodeAhead decoded(archive, present, wanted, threads, 10000);
    for (size_t i = 0; i < files.size(); ++i) {
      if (!wanted[i]) continue;
      const EntryData data = decoded.Take(i);
      EXPECT_EQ(data.problem, "") << threads << " threads, entry " << i;
      EXPECT_TRUE(std::equal(data.bytes().begin(), data.bytes().end(), files[i].data.begin(), files[i].data.end()))
          << threads << " threads, entry " << i;
    }
  }
}

TEST(DecodeAhead, UsesTheBuffersGivenBackAgain) {
  // Sizes falling, in both kinds of entry: each entry's data goes into the buffer of the one before.
  for (const int mode : {5, 7}) {
    std::vector<PackedFile> files;
    for (const size_t size : {90000u, 50000u, 20000u}) files.push_back({"f" + std::to_string(size), sample_data::Mixed(size), {}});
    const Bytes bytes = WriteArchive(files, mode);
    const PayloadArchive archive{bytes.data(), static_cast<int32_t>(bytes.size())};
    std::vector<ArchiveEntry> entries(files.size());
    std::vector<const ArchiveEntry*> present;
    for (size_t i = 0; i < files.size(); ++i) {
      ASSERT_EQ(archive.InspectEntry(static_cast<int32_t>(i), &entries[i]), EntryState::kPresent);
      present.push_back(&entries[i]);
    }
    // With one thread no workers start, so each Take decodes its entry only when called. That
    // happens after the previous data was given back, so a spare is waiting. Within a run, each
    // Take goes one entry further in the same job.
    DecodeAhead decoded(archive, present, std::vector<bool>(files.size(), true), 1);
    const uint8_t* previous = nullptr;
    for (size_t i = 0; i < files.size(); ++i) {
      EntryData data = decoded.Take(i);
      ASSERT_EQ(data.problem, "");
      EXPECT_TRUE(std::equal(data.bytes().begin(), data.bytes().end(), files[i].data.begin(), files[i].data.end()));
      if (previous) {
        // TakeSpare picks the smallest kept buffer that holds size+1 bytes, so with falling sizes
        // the previous buffer is always chosen.
        EXPECT_EQ(data.buffer.get(), previous) << "mode " << mode << ", entry " << i;
      }
      previous = data.buffer.get();
      decoded.GiveBack(std::move(data));
    }
  }
}

TEST(DecodeAhead, EndsWhenTheCallerStopsEarly) {
  const Bytes bytes = testing_archive::ArchiveBytes(Entries());
  const PayloadArchive archive{bytes.data(), static_cast<int32_t>(bytes.size())};
  std::vector<ArchiveEntry> entries(Entries().size());
  std::vector<const ArchiveEntry*> present;
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_EQ(archive.InspectEntry(static_cast<int32_t>(i), &entries[i]), EntryState::kPresent);
    present.push_back(&entries[i]);
  }
  for (const unsigned threads : {2u, 8u}) {
    // An allowance of 1 byte keeps the workers waiting. The destructor must then set stopping_,
    // wake them and join them, even though most entries were never taken.
    DecodeAhead decoded(archive, present, std::vector<bool>(present.size(), true), threads, 1);
    EXPECT_EQ(decoded.Take(0).size, 1u);
    EXPECT_EQ(decoded.Take(1).size, 1000u);
  }  // the threads are still waiting or decoding here, and must end
}

}  // namespace
