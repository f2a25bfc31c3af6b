/*
 * Tests the payload archive reader on archives built in memory by the test helpers: the checkword
 * arithmetic, walking entries by index, how texts and data reach the caller's buffers, mode
 * handling, decode failures, checkword mismatches and malformed or backward-pointing headers. Each
 * test wraps its bytes in Archive and reads them through a PayloadArchive view, mostly by way of
 * NameOf and DataOf. A ReportRecorder captures reports, so a test can check for the exact message
 * or for none. In archives built with ArchiveBytes' default arguments the first header lies at
 * offset 272, which the damage tests use to find an entry's bytes.
 */
#include "archive/payload_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/block_format.h"
#include "archive/testing/archive_builder.h"
#include "archive/testing/lzma_stream_writer.h"
#include "framework/report_sinks.h"
#include "framework/testing/report_recorder.h"

namespace {

using testing_archive::ArchiveBytes;
using testing_archive::BlockBytes;
using testing_archive::Bytes;
using testing_archive::EntryBytes;
using testing_archive::PlainEntry;
using testing_archive::ReferenceCheckword;
using testing_archive::TestEntry;
using testing_archive::ToBytes;

// The archive's bytes in a buffer of exactly their size, so a read outside is caught by the sanitizers.
class Archive {
 public:
  explicit Archive(const Bytes& bytes) : bytes_(bytes) {}
  // The view borrows bytes_, so it is only good while this Archive lives and its bytes are not
  // resized; tests that damage bytes do it through bytes() before taking a view.
  PayloadArchive view() const { return {bytes_.data(), static_cast<int32_t>(bytes_.size())}; }
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
};

// The stored data of a mode 4 or 5 entry holding `text`: one LZMA chunk of literals.
Bytes Lzma2Data(const std::string& text) {
  lzma_writer::Lzma2Writer writer;
  writer.Lzma(3, lzma_writer::Literals(ToBytes(text)));
  writer.End();
  return writer.StoredData();
}

std::string NameOf(const PayloadArchive& archive, int32_t index, int32_t nameSize = 64) {
  // The '#' fill makes any byte ReadEntry did not write stand out from the zero it writes as a
  // terminator.
  std::vector<char> name(static_cast<size_t>(nameSize), '#');
  if (!archive.ReadEntry(index, name.data(), nameSize, nullptr, 0, nullptr, nullptr)) return "<none>";
  return name.data();
}

// Reads an entry's data the way the launcher does: size first, then a zero-filled buffer of size + 10.
std::string DataOf(const PayloadArchive& archive, int32_t index) {
  int32_t size = 0;
  // The first call passes only dataSize, so it only learns decodedSize; a result of 0 means the
  // entry is missing, malformed or damaged.
  if (!archive.ReadEntry(index, nullptr, 0, nullptr, 0, nullptr, &size)) return "<none>";
  // The 10 spare bytes cover the zero byte that plain modes write after the data, at index size.
  std::vector<uint8_t> data(static_cast<size_t>(size) + 10, 0);
  archive.ReadEntry(index, nullptr, 0, nullptr, 0, data.data(), &size);
  // Exactly size bytes are kept, so the trailing zero byte never shows in the result.
  return std::string(data.begin(), data.begin() + size);
}

TEST(EntryCheckword, WorkedExamples) {
  const Bytes abc = ToBytes("abc");
  // Worked: 'a'*1 + 'b'*2 + 'c'*3 = 590, plus 27 + 0 + 3 + 0 = 620 = 0x26C, whose NOT is
  // 0xFFFFFD93.
  EXPECT_EQ(EntryCheckword(27, 0, 3, 0, abc.data()), 0xFFFFFD93u);
  const Bytes ones(17, 1);
  // Seventeen 1s weigh 1 to 16 and then 1 again, which gives 137; adding 41 gives 178 = 0xB2,
  // whose NOT is 0xFFFFFF4D.
  EXPECT_EQ(EntryCheckword(41, 0, 0, 0, ones.data()), 0xFFFFFF4Du);
  EXPECT_EQ(EntryCheckword(24, 1, 0, 0, nullptr), ~25u);
  EXPECT_EQ(EntryCheckword(-5, 0, 0, 0, nullptr), ~static_cast<uint32_t>(-5)) << "no bytes below a size of 24";

  Bytes entry = EntryBytes(PlainEntry("abc", ""));
  // An entry's checkword is the little-endian word at bytes 4 to 7, and for "abc" with no data it
  // matches the first worked example.
  EXPECT_EQ(entry[4] | entry[5] << 8 | entry[6] << 16 | static_cast<uint32_t>(entry[7]) << 24, 0xFFFFFD93u);
}

TEST(EntryCheckword, AgreesWithThePlainLoopAndWraps) {
  Bytes bytes(100000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  // The counts straddle multiples of 16, where the weights wrap from 16 back to 1.
  for (int32_t count : {0, 1, 15, 16, 17, 31, 32, 33, 1000, 100000}) {
    EXPECT_EQ(EntryCheckword(24 + count, 3, 7, 9, bytes.data()),
              ReferenceCheckword(24 + count, 3, 7, 9, bytes.data(), count))
        << count;
  }
  // 2.5 million cycles of weights summing to 136, times 255, is 86.7 billion, so the sum wraps
  // many times.
  const Bytes full(40000000, 0xFF);  // a weighted sum far beyond 32 bits
  EXPECT_EQ(EntryCheckword(24 + 40000000, 0, 0, 0, full.data()),
            ReferenceCheckword(24 + 40000000, 0, 0, 0, full.data(), 40000000));
}

TEST(ReadEntry, WalksEntriesAndDeliversNamesAndSizes) {
  const Archive archive(ArchiveBytes({PlainEntry("setup.ist", "Install=Dravix\r\n"), PlainEntry("install.exe", "MZ"),
                                      PlainEntry("empty.txt", "")}));
  const PayloadArchive view = archive.view();
  EXPECT_EQ(NameOf(view, 0), "setup.ist");
  EXPECT_EQ(NameOf(view, 1), "install.exe");
  EXPECT_EQ(NameOf(view, 2), "empty.txt");
  // One past the last entry and a negative index both give no entry.
  EXPECT_EQ(NameOf(view, 3), "<none>");
  EXPECT_EQ(NameOf(view, -1), "<none>");
  EXPECT_EQ(DataOf(view, 0), "Install=Dravix\r\n");
  EXPECT_EQ(DataOf(view, 1), "MZ");
  // An entry with no data still reads, with a size of 0.
  EXPECT_EQ(DataOf(view, 2), "");
}

TEST(ReadEntry, EndOfTheArchive) {
  // With no bytes, or fewer than a word, there is no first entry.
  EXPECT_EQ(NameOf({nullptr, 0}, 0), "<none>");
  const Bytes tooShort{4, 0, 0};
  EXPECT_EQ(NameOf({tooShort.data(), 3}, 0), "<none>");

  // The first word plus 24 beyond the size: nothing, for every index.
  Archive archive(ArchiveBytes({PlainEntry("a", "1")}, 8));
  archive.bytes()[0] = static_cast<uint8_t>(archive.bytes().size() - 23);
  EXPECT_EQ(NameOf(archive.view(), 0), "<none>");

  // An entrySize of 0 ends the archive: the entry stored after it is never reached.
  Bytes zeroMarker = ArchiveBytes({PlainEntry("a", "1")}, 4);
  const Bytes hidden = EntryBytes(PlainEntry("hidden", "2"));
  // These 24 zero bytes form a header whose entrySize is 0.
  zeroMarker.insert(zeroMarker.end(), 24, 0);
  zeroMarker.insert(zeroMarker.end(), hidden.begin(), hidden.end());
  const Archive withMarker(zeroMarker);
  EXPECT_EQ(NameOf(withMarker.view(), 0), "a");
  EXPECT_EQ(NameOf(withMarker.view(), 1), "<none>");
  // The walk does not go past the zero marker for any later index either.
  EXPECT_EQ(NameOf(withMarker.view(), 2), "<none>");
}

TEST(ReadEntry, ModesAndTexts) {
  TestEntry compressed;
  compressed.name = "AutoInst_Go.exe";
  compressed.info = "\r\nDWCL=1\r\nDWCH=2";
  compressed.mode = 3;
  // The block is stored as is, not complemented, even though the texts are.
  compressed.stored = BlockBytes(0x60, {0xFF, 0xFE}, {0x41, 0x42, 0xFE, 0x02, 0x04, 0x5A, 0xFF, 0x04});
  compressed.decodedSize = 11;
  const Archive archive(ArchiveBytes({PlainEntry("plain.txt", "abc", 0, "i0"), PlainEntry("flip.txt", "xyz", 1, "i1"),
                                      compressed}));
  const PayloadArchive view = archive.view();
  // Mode 1 complements the texts in the archive, yet the name and the data come back as they were
  // given.
  EXPECT_EQ(NameOf(view, 1), "flip.txt");
  EXPECT_EQ(DataOf(view, 1), "xyz");
  EXPECT_EQ(NameOf(view, 2), "AutoInst_Go.exe");
  // Eleven characters, matching the decodedSize of 11 set above.
  EXPECT_EQ(DataOf(view, 2), "ABABABZZZZZ");

  char info[128];
  ASSERT_EQ(view.ReadEntry(2, nullptr, 0, info, sizeof info, nullptr, nullptr), 1);
  // Info texts keep their CR LF pairs and are returned as stored.
  EXPECT_STREQ(info, "\r\nDWCL=1\r\nDWCH=2");
  ASSERT_EQ(view.ReadEntry(0, nullptr, 0, info, sizeof info, nullptr, nullptr), 1);
  EXPECT_STREQ(info, "i0");
}

TEST(ReadEntry, TextsAreCutToTheirBuffers) {
  const std::string longName(70, 'n');
  const Archive archive(ArchiveBytes({PlainEntry(longName, "", 1)}));
  // A 64-byte buffer receives 63 characters and the terminator.
  EXPECT_EQ(NameOf(archive.view(), 0), std::string(63, 'n'));
  // A size of 1 leaves room for the terminator only.
  EXPECT_EQ(NameOf(archive.view(), 0, 1), "");
  char untouched[4] = "abc";
  EXPECT_EQ(archive.view().ReadEntry(0, untouched, 0, nullptr, 0, nullptr, nullptr), 1) << "a size of 0 writes nothing";
  EXPECT_STREQ(untouched, "abc");
}

TEST(ReadEntry, DataDelivery) {
  const Archive archive(ArchiveBytes({PlainEntry("f", "12345")}));
  const PayloadArchive view = archive.view();

  // dataSize without data: only the size.
  int32_t size = -7;
  // The -7 is overwritten with decodedSize 5.
  EXPECT_EQ(view.ReadEntry(0, nullptr, 0, nullptr, 0, nullptr, &size), 1);
  EXPECT_EQ(size, 5);

  // data without dataSize: nothing delivered.
  std::vector<uint8_t> data(16, '#');
  EXPECT_EQ(view.ReadEntry(0, nullptr, 0, nullptr, 0, data.data(), nullptr), 1);
  EXPECT_EQ(data, std::vector<uint8_t>(16, '#'));

  // A capacity one short: untouched, and the size reported for a retry.
  size = 4;
  // A capacity of 4 is below decodedSize 5: size becomes 5 so the caller can retry, and data is
  // not touched.
  EXPECT_EQ(view.ReadEntry(0, nullptr, 0, nullptr, 0, data.data(), &size), 1);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(data, std::vector<uint8_t>(16, '#'));

  // Capacity = decodedSize = stored length: the bytes, and a zero byte at position decodedSize.
  EXPECT_EQ(view.ReadEntry(0, nullptr, 0, nullptr, 0, data.data(), &size), 1);
  // Byte 5 is the zero byte, and byte 6 keeps its '#', so no more than one extra byte is written.
  EXPECT_EQ(std::string(data.begin(), data.begin() + 7), std::string("12345\0#", 7));

  // A larger capacity copies the stored length; the zero byte follows it.
  std::fill(data.begin(), data.end(), '#');
  size = 12;
  EXPECT_EQ(view.ReadEntry(0, nullptr, 0, nullptr, 0, data.data(), &size), 1);
  // The capacity of 12 is replaced by decodedSize 5 on return.
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 7), std::string("12345\0#", 7));
}

// Modes 8 to 13 and above 15 name no kind of data; 14 and 15 continue a run, and there is none here.
TEST(ReadEntry, UnknownModesAndARunThatNeverStartedDeliverNoData) {
  for (uint32_t mode : {8u, 9u, 12u, 13u, 14u, 15u, 16u, 0x80000005u}) {
    // Modes 9, 13, 15 and 0x80000005 have bit 0 set.
    TestEntry entry = PlainEntry("odd", "data", mode);  // bit 0 set: the texts are still complemented
    // Modes 12 to 15 and 0x80000005 have bit 4 set and get LZMA2 bytes, while decodedSize stays 4
    // from PlainEntry.
    if (mode & 4) entry.stored = Lzma2Data("data");   // even data that modes 4 and 5 would decode
    const Archive archive(ArchiveBytes({entry}));
    std::vector<uint8_t> data(16, '#');
    int32_t size = 16;
    char name[8];
    EXPECT_EQ(archive.view().ReadEntry(0, name, sizeof name, nullptr, 0, data.data(), &size), 1) << mode;
    EXPECT_STREQ(name, "odd") << mode;
    // The size is still reported even though no data is delivered.
    EXPECT_EQ(size, 4) << mode;
    EXPECT_EQ(data, std::vector<uint8_t>(16, '#')) << mode;
  }
}

// Modes 4 and 5 store LZMA2 data, as is in both; mode 5 complements the texts.
TEST(ReadEntry, Lzma2DataInModesFourAndFive) {
  const std::string text = "Install=Dravix\r\nInstall=Dravix\r\nInstall=Dravix\r\n";
  TestEntry plainTexts = PlainEntry("setup.ist", text, 0, "i4");
  plainTexts.mode = 4;
  plainTexts.stored = Lzma2Data(text);
  TestEntry hiddenTexts = plainTexts;
  hiddenTexts.name = "install.exe";
  hiddenTexts.info = "i5";
  hiddenTexts.mode = 5;
  const Archive archive(ArchiveBytes({plainTexts, hiddenTexts}));
  // No report is expected while reading valid LZMA2 entries.
  ReportRecorder recorder(0);
  for (int32_t index : {0, 1}) {
    char info[8];
    ASSERT_EQ(archive.view().ReadEntry(index, nullptr, 0, info, sizeof info, nullptr, nullptr), 1);
    EXPECT_STREQ(info, index == 0 ? "i4" : "i5");
    // Both entries hold the same stored bytes and decode to the same text.
    EXPECT_EQ(DataOf(archive.view(), index), text);
  }
  EXPECT_EQ(NameOf(archive.view(), 1), "install.exe");
  EXPECT_TRUE(recorder.reports.empty());

  // A capacity one short leaves the buffer alone, as for every mode.
  std::vector<uint8_t> data(text.size() + 10, '#');
  // One below the decoded length, so the buffer must stay untouched.
  int32_t size = static_cast<int32_t>(text.size()) - 1;
  EXPECT_EQ(archive.view().ReadEntry(0, nullptr, 0, nullptr, 0, data.data(), &size), 1);
  EXPECT_EQ(size, static_cast<int32_t>(text.size()));
  EXPECT_EQ(data, std::vector<uint8_t>(text.size() + 10, '#'));
}

// Data that does not decode to exactly decodedSize bytes is a block that does not decode: reported under
// 69 with its code, the entry still read (result 1) and its zero-filled buffer left holding zeros.
TEST(ReadEntry, Lzma2DataThatDoesNotDecode) {
  struct Case {
    const char* what;
    Bytes stored;
    int32_t decodedSize;
    int code;
  } const cases[] = {
      {"one byte short of decodedSize", Lzma2Data("abcdefgh"), 9, 103},
      {"one byte beyond decodedSize", Lzma2Data("abcdefgh"), 7, 101},
      {"an unknown filter byte", [] { Bytes b = Lzma2Data("abcdefgh"); b[0] = 2; return b; }(), 8, 92},
      {"a byte after the end marker", [] { Bytes b = Lzma2Data("abcdefgh"); b.push_back(0); return b; }(), 8, 104},
      {"no data at all", {}, 8, 91},
  };
  for (const Case& c : cases) {
    TestEntry entry;
    entry.name = "bad.bin";
    entry.mode = 4;
    entry.stored = c.stored;
    entry.decodedSize = c.decodedSize;
    const Archive archive(ArchiveBytes({entry}));
    ReportRecorder recorder(69);
    // The buffer is zero-filled, so a decoder that wrote part of the data before failing would
    // leave nonzero bytes.
    std::vector<uint8_t> data(static_cast<size_t>(c.decodedSize) + 10, 0);
    int32_t size = c.decodedSize;
    EXPECT_EQ(archive.view().ReadEntry(0, nullptr, 0, nullptr, 0, data.data(), &size), 1) << c.what;
    // The size stays decodedSize even when decoding fails.
    EXPECT_EQ(size, c.decodedSize) << c.what;
    EXPECT_EQ(data, std::vector<uint8_t>(data.size(), 0)) << c.what;
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"Erreur en d\xE9" "compr\xE9ssion code " + std::to_string(c.code)})
        << c.what;
  }
}

TEST(ReadEntry, AFailedDecodeStillReturnsOneAndLeavesTheBuffer) {
  TestEntry entry;
  entry.name = "bad.bin";
  entry.mode = 2;
  entry.stored = {0x40, 0xFE, 0x41, 0xFE, 0x02, 0x03};  // distance beyond the output
  entry.decodedSize = 8;
  const Archive archive(ArchiveBytes({entry}));
  ReportRecorder recorder(69);
  std::vector<uint8_t> data(18, 0);
  int32_t size = 8;
  // Mode 2 data that fails to decode still returns 1, like the LZMA2 cases above.
  EXPECT_EQ(archive.view().ReadEntry(0, nullptr, 0, nullptr, 0, data.data(), &size), 1);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(data, std::vector<uint8_t>(18, 0));
  EXPECT_EQ(recorder.reports, std::vector<std::string>{"Erreur en d\xE9" "compr\xE9ssion code 61"});
}

TEST(ReadEntry, ACheckwordMismatchIsReportedAndWritesNothing) {
  Archive archive(ArchiveBytes({PlainEntry("good", "1"), PlainEntry("bad", "2"), PlainEntry("after", "3")}));
  // 272 plus the first entry's size plus its 24 header bytes lands on the first name byte of
  // "bad", whose low bit is flipped.
  archive.bytes()[272 + EntryBytes(PlainEntry("good", "1")).size() + 24] ^= 0x01;  // a byte of "bad"
  ReportRecorder recorder(69);
  char name[64] = "untouched";
  int32_t size = 99;
  EXPECT_EQ(archive.view().ReadEntry(1, name, sizeof name, nullptr, 0, nullptr, &size), 0);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(size, 99);
  EXPECT_EQ(recorder.reports, std::vector<std::string>{"Checkword erreur"});
  // The walk steps over a damaged entry by its entrySize, so it still reaches the entries after
  // it.
  EXPECT_EQ(NameOf(archive.view(), 2), "after") << "an index past a damaged entry can still be read";
}

TEST(ReadEntry, WhatTheCheckwordCovers) {
  const Bytes good = ArchiveBytes({PlainEntry("name", "data")});
  const struct {
    const char* what;
    int offset;  // from the entry's start
    bool intact;
  } changes[] = {
      {"decodedSize", 20, true}, {"mode", 8, false}, {"nameLength", 12, false}, {"infoLength", 16, false},
      {"a name byte", 24, false}, {"a data byte", 28, false}, {"the checkword itself", 4, false},
  };
  for (const auto& change : changes) {
    Archive archive(good);
    archive.bytes()[static_cast<size_t>(272 + change.offset)] ^= 0x01;
    ReportRecorder recorder(69);
    int32_t size = 0;
    // Only decodedSize lies outside the checkword; flipping its low bit keeps the entry intact.
    EXPECT_EQ(archive.view().ReadEntry(0, nullptr, 0, nullptr, 0, nullptr, &size), change.intact ? 1 : 0)
        << change.what;
  }
}

TEST(ReadEntry, MalformedEntriesAreMissing) {
  struct Case {
    const char* what;
    TestEntry entry;
  };
  auto with = [](auto change) {
    TestEntry entry = PlainEntry("name", "data");
    change(entry);
    return entry;
  };
  const Case cases[] = {
      {"a negative entrySize", with([](TestEntry& e) { e.entrySize = -32; })},
      {"an entrySize below the header", with([](TestEntry& e) { e.entrySize = 20; })},
      {"an entrySize below header and texts", with([](TestEntry& e) { e.entrySize = 24 + 3; })},
      {"a negative nameLength", with([](TestEntry& e) { e.nameLength = -1; })},
      {"a negative infoLength", with([](TestEntry& e) { e.infoLength = -4; })},
      {"a nameLength beyond the entry", with([](TestEntry& e) { e.nameLength = 9; })},
      {"a negative decodedSize", with([](TestEntry& e) { e.decodedSize = -1; })},
      {"an entry running past the end", with([](TestEntry& e) { e.entrySize = 24 + 8 + 1; })},
      {"an entry far past the end", with([](TestEntry& e) { e.entrySize = 0x7FFFFFF0; })},
  };
  for (const Case& c : cases) {
    const Archive archive(ArchiveBytes({c.entry}));
    char name[64] = "untouched";
    int32_t size = 99;
    ReportRecorder recorder(0);
    EXPECT_EQ(archive.view().ReadEntry(0, name, sizeof name, nullptr, 0, nullptr, &size), 0) << c.what;
    EXPECT_STREQ(name, "untouched") << c.what;
    EXPECT_EQ(size, 99) << c.what;
    EXPECT_TRUE(recorder.reports.empty()) << c.what << ": a missing entry is not reported";
    // No index past a malformed entry is reachable either.
    EXPECT_EQ(archive.view().ReadEntry(1, name, sizeof name, nullptr, 0, nullptr, &size), 0) << c.what;
  }
}

TEST(ReadEntry, ANegativeFirstOffsetOrEntrySizeNeverWalksBackwards) {
  Archive negativeStart(ArchiveBytes({PlainEntry("a", "1")}, 4));
  // In the little-endian first word, byte 3 is the most significant, so 0xFF there makes the word
  // negative.
  negativeStart.bytes()[3] = 0xFF;  // first word negative
  EXPECT_EQ(NameOf(negativeStart.view(), 0), "<none>");

  // The second entry's entrySize points back at the first; its own index is missing, and no later index
  // comes round to the first entry again.
  TestEntry back = PlainEntry("back", "");
  // Minus the first entry's size points this entry's successor back at the first entry's header.
  back.entrySize = -static_cast<int32_t>(EntryBytes(PlainEntry("a", "1")).size());
  const Archive loop(ArchiveBytes({PlainEntry("a", "1"), back}, 4));
  EXPECT_EQ(NameOf(loop.view(), 0), "a");
  EXPECT_EQ(NameOf(loop.view(), 1), "<none>");
  // Index 2 would be the first entry again if the walk followed a negative entrySize.
  EXPECT_EQ(NameOf(loop.view(), 2), "<none>");
}

}  // namespace

namespace {

TEST(InspectEntry, ShowsDamagedAndMalformedEntriesWithoutReporting) {
  TestEntry malformed = PlainEntry("short", "x");
  // A 40-byte name cannot fit in an entry holding "short" and "x", so this header breaks the
  // layout.
  malformed.nameLength = 40;
  Archive archive(ArchiveBytes({PlainEntry("good", "12", 1), PlainEntry("bad", "3"), malformed}));
  archive.bytes()[272 + EntryBytes(PlainEntry("good", "12", 1)).size() + 24] ^= 0x01;
  ReportRecorder recorder(0);
  ArchiveEntry entry;
  ASSERT_EQ(archive.view().InspectEntry(0, &entry), EntryState::kPresent);
  EXPECT_TRUE(entry.intact);
  EXPECT_EQ(entry.offset, 272);
  EXPECT_EQ(entry.mode, 1u);
  EXPECT_EQ(entry.storedLength, 2);
  EXPECT_EQ(entry.decodedSize, 2);
  // The view exposes the stored bytes, so a mode 1 name appears complemented.
  EXPECT_EQ(entry.name[0], static_cast<uint8_t>(~'g'));
  ASSERT_EQ(archive.view().InspectEntry(1, &entry), EntryState::kPresent);
  // A damaged entry is still present; only intact shows the mismatch.
  EXPECT_FALSE(entry.intact);
  EXPECT_EQ(archive.view().InspectEntry(2, &entry), EntryState::kMalformed);
  // Nothing past a malformed entry is found, so index 3 gives kNone.
  EXPECT_EQ(archive.view().InspectEntry(3, &entry), EntryState::kNone);
  // Inspection makes no report, not even for the checkword mismatch.
  EXPECT_TRUE(recorder.reports.empty());
}

}  // namespace
