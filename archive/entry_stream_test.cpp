/*
 * Tests EntryStream against EntryWalk over the same archive bytes, and a TreePayload opened from a
 * stream against one opened from the mapped archive. MemorySource feeds an ArchiveBytes image in
 * order and can cut it short. This lets the tests check the stream's end, its malformed and
 * oversized entries, and how many bytes it read. TreeArchive builds a tree's index entry and its
 * run of LZMA2 stored chunks, cut into entries at chosen sizes. Recorder turns a visitor's calls
 * into text and keeps each file's bytes, so the two opening routes can be compared event for
 * event.
 */
#include "archive/entry_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/testing/archive_builder.h"
#include "archive/testing/tree_index_bytes.h"
#include "archive/tree_payload.h"

namespace {

using testing_archive::ArchiveBytes;
using testing_archive::Bytes;
using testing_archive::HandFile;
using testing_archive::HandFolder;
using testing_archive::PlainEntry;
using testing_archive::TestEntry;
using testing_archive::ToBytes;

// An archive's bytes given in order: `available` of them, as a stream cut there gives them.
class MemorySource : public ByteSource {
 public:
  // available is clipped to the bytes' size, so Read stops there as a stream ending early would.
  explicit MemorySource(const Bytes& bytes, size_t available = SIZE_MAX)
      : bytes_(bytes), available_(std::min(available, bytes.size())) {}
  size_t Read(uint8_t* bytes, size_t size) override {
    // piece becomes 0 once at_ reaches available_; that short read is what ends the stream.
    const size_t piece = std::min(size, available_ - at_);
    if (piece > 0) std::memcpy(bytes, bytes_.data() + at_, piece);
    at_ += piece;
    return piece;
  }

 private:
  const Bytes& bytes_;
  size_t available_;
  size_t at_ = 0;
};

std::string Text(const uint8_t* bytes, int32_t length) { return std::string(bytes, bytes + length); }

// What a walk or a stream gives of each entry, up to the end.
std::vector<std::string> Described(const std::function<EntryState(ArchiveEntry*)>& next) {
  // Each present entry becomes "mode size intact|damaged name|info|stored", so cases compare whole
  // entries as text.
  std::vector<std::string> seen;
  ArchiveEntry entry;
  // The cap of 10 bounds the loop should next never give kNone; no case expects more than three
  // entries.
  for (EntryState state; seen.size() < 10 && (state = next(&entry)) != EntryState::kNone;)
    seen.push_back(state == EntryState::kMalformed
                       ? "malformed"
                       : std::to_string(entry.mode) + " " + std::to_string(entry.decodedSize) + " " +
                             (entry.intact ? "intact " : "damaged ") + Text(entry.name, entry.nameLength) + "|" +
                             Text(entry.info, entry.infoLength) + "|" + Text(entry.stored, entry.storedLength));
  return seen;
}

std::vector<std::string> Walked(const Bytes& bytes) {
  // EntryWalk reads the mapped bytes in place and is the reference the stream must match.
  EntryWalk walk({bytes.data(), static_cast<int32_t>(bytes.size())});
  return Described([&](ArchiveEntry* entry) { return walk.Next(entry); });
}

std::vector<std::string> Streamed(const Bytes& bytes) {
  MemorySource source(bytes);
  EntryStream stream(source);
  return Described([&](ArchiveEntry* entry) { return stream.Next(entry); });
}

TEST(EntryStream, GivesTheEntriesAsAWalkOverTheMappedArchive) {
  TestEntry damaged = PlainEntry("b.txt", "two");
  // A wrong checkword leaves the layout whole, so the entry is still given, marked damaged.
  damaged.checkword = 12345;
  TestEntry crossing = PlainEntry("c.txt", "three");
  crossing.nameLength = 100;  // past its own end: the layout breaks
  struct Case {
    const char* what;
    Bytes archive;
    std::vector<std::string> expected;
  } const cases[] = {
      {"entries of every part",
       ArchiveBytes({PlainEntry("a.txt", "one", 0, "info"), PlainEntry("b", ""), PlainEntry("c.ist", "three")}),
       {"0 3 intact a.txt|info|one", "0 0 intact b||", "0 5 intact c.ist||three"}},
      {"a first entry right after the first word", ArchiveBytes({PlainEntry("a", "1")}, 4), {"0 1 intact a||1"}},
      {"a damaged checkword", ArchiveBytes({PlainEntry("a", "1"), damaged}), {"0 1 intact a||1", "0 3 damaged b.txt||two"}},
      {"a header that breaks the layout ends the stream", ArchiveBytes({PlainEntry("a", "1"), crossing}),
       {"0 1 intact a||1", "malformed"}},
      {"no archive at all", Bytes{1, 2}, {}},
      {"a first entry before the first word's end", Bytes{0, 0, 0, 0, 0, 0, 0, 0}, {}},
  };
  // The last two cases give no entry: two bytes cannot hold the first word, and a first word of 0
  // points inside itself, so ReadHeader stops at once.
  for (const Case& c : cases) {
    EXPECT_EQ(Streamed(c.archive), c.expected) << c.what;
    // A walk steps over a malformed entry where the stream cannot; up to it, the two agree.
    std::vector<std::string> walked = Walked(c.archive);
    // If the walk gives fewer entries than expected, resize keeps it short and the comparison
    // fails.
    walked.resize(std::min(walked.size(), c.expected.size()));
    EXPECT_EQ(walked, c.expected) << c.what;
  }
}

TEST(EntryStream, AnEntryCutShortOrTooLargeIsMalformedAndReadNoFurther) {
  // The second entry's 1000 bytes of data let a cut fall well inside it.
  const Bytes whole = ArchiveBytes({PlainEntry("a", "1"), PlainEntry("b.txt", std::string(1000, 'x'))});
  TestEntry huge = PlainEntry("h", "1");
  // Only the header's entrySize passes the bound, so the stream must reject the entry from its
  // header alone.
  huge.entrySize = kStreamEntryMax + 1;
  const Bytes claimed = ArchiveBytes({PlainEntry("a", "1"), huge});
  // The second header's offset: the first entry starting at 272, its 24 header bytes, then one
  // byte of name and one of data.
  const size_t secondHeader = 272 + 24 + 2;
  struct Case {
    const char* what;
    const Bytes& archive;
    size_t available;
    uint64_t readAfter;  // the bytes read once the stream has ended
  } const cases[] = {
      {"cut inside the data", whole, whole.size() - 1, whole.size() - 1},
      {"cut inside the header: the archive ends there", whole, secondHeader + 10, secondHeader + 10},
      {"a size beyond the bound, never read", claimed, claimed.size(), secondHeader + 24},
  };
  // A cut inside the data lets the second header read whole while its name and data fall short. A
  // cut ten bytes into the header ends the archive with no fault.
  for (const Case& c : cases) {
    MemorySource source(c.archive, c.available);
    EntryStream stream(source);
    ArchiveEntry entry;
    EXPECT_EQ(stream.Next(&entry), EntryState::kPresent) << c.what;
    const EntryState second = stream.Next(&entry);
    // Only a second header read whole can make the entry malformed; a cut before the header's end
    // gives kNone.
    EXPECT_EQ(second, c.available > secondHeader + 24 ? EntryState::kMalformed : EntryState::kNone) << c.what;
    // Once ended, the stream stays ended: Next gives kNone, and NextMode gives the no-entry mode.
    EXPECT_EQ(stream.Next(&entry), EntryState::kNone) << c.what;
    EXPECT_EQ(stream.NextMode(), kNoEntryMode) << c.what;
    // For the oversized entry the position stops at its header's end, because its claimed bytes
    // are never read.
    EXPECT_EQ(stream.Position(), c.readAfter) << c.what;
  }
}

// LZMA2 stored chunks holding `bytes` (at most 64 KiB a chunk), the first resetting the dictionary when
// `first`.
Bytes StoredChunks(const Bytes& bytes, bool first) {
  Bytes out;
  // Each chunk holds a control byte 0x01 (stored, dictionary reset) or 0x02 (stored), then the
  // size minus one in two big-endian bytes, then the bytes. 70000 bytes give chunks of 65536 and
  // 4464, and empty bytes give none.
  for (size_t at = 0; at < bytes.size(); at += 65536) {
    const size_t size = std::min<size_t>(65536, bytes.size() - at);
    out.push_back(first && at == 0 ? 0x01 : 0x02);
    out.push_back(static_cast<uint8_t>((size - 1) >> 8));
    out.push_back(static_cast<uint8_t>(size - 1));
    out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + size));
  }
  return out;
}

constexpr uint8_t kDictionaryByte = 16;  // 1 MiB

// An entry of the tree, its name and info text empty.
TestEntry TreeEntry(uint32_t mode, const Bytes& stored, size_t decodedSize) {
  TestEntry entry;
  entry.stored = stored;
  entry.mode = mode;
  entry.decodedSize = static_cast<int32_t>(decodedSize);
  return entry;
}

// A tree's index entry and its run, cut into entries of the given decoded sizes (the last takes the rest).
struct TreeArchive {
  std::vector<HandFolder> folders;
  std::vector<HandFile> files;  // the run's files' bytes are made from their names
  std::vector<size_t> cuts;
  bool endMarker = true;

  Bytes FileBytes(const HandFile& file) const {
    Bytes bytes(file.size);
    // Byte i is the name's byte at i modulo its length, plus i / 7. Files thus differ by name and
    // along their length; p.dll's byte 8 is 'l' + 1.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(file.name[i % file.name.size()] + i / 7);
    return bytes;
  }
  Bytes RunBytes() const {
    Bytes run;
    for (const HandFile& file : files) {
      // Inline files live in the index and take no bytes of the run.
      if (file.flags & kTreeFileInline) continue;
      const Bytes bytes = FileBytes(file);
      run.insert(run.end(), bytes.begin(), bytes.end());
    }
    return run;
  }
  std::vector<TestEntry> Entries() const {
    const Bytes index = testing_archive::HandTreeIndex(folders, files);
    // The index entry holds the filter-none and dictionary bytes, then the index as chunks
    // resetting the dictionary, then the end marker 0.
    Bytes stored{kLzma2FilterNone, kDictionaryByte};
    const Bytes chunks = StoredChunks(index, true);
    stored.insert(stored.end(), chunks.begin(), chunks.end());
    stored.push_back(0);
    std::vector<TestEntry> entries{TreeEntry(kModeTreeIndex, stored, index.size())};
    const Bytes run = RunBytes();
    // With no run bytes, the archive is the index entry alone.
    if (run.empty()) return entries;
    size_t at = 0;
    // There are cuts.size() + 1 data entries. For kFiles' run of 123000 bytes and cuts {1000, 0,
    // 69500, 3000}, the last takes 48500.
    for (size_t k = 0; k <= cuts.size(); ++k) {
      const size_t size = k < cuts.size() ? cuts[k] : run.size() - at;
      // Only the first data entry carries the filter and dictionary bytes and resets the
      // dictionary; later ones continue the same LZMA2 stream.
      Bytes data = k == 0 ? Bytes{kLzma2FilterNone, kDictionaryByte} : Bytes{};
      // A cut of 0 gives no chunks: an entry with empty stored data and decodedSize 0.
      const Bytes piece = StoredChunks(Bytes(run.begin() + static_cast<ptrdiff_t>(at),
                                             run.begin() + static_cast<ptrdiff_t>(at + size)),
                                       k == 0);
      data.insert(data.end(), piece.begin(), piece.end());
      // Only the last entry gets the end marker, so the entries read as one stream across them.
      if (k == cuts.size() && endMarker) data.push_back(0);
      entries.push_back(TreeEntry(k == 0 ? kModeTreeData : kModeTreeDataContinues, data, size));
      at += size;
    }
    return entries;
  }
};

const std::vector<HandFolder> kFolders = {{0, "bin"}, {1, "plugins"}};
// The run is install.exe, readme.txt, app.dll and p.dll, 123000 bytes in all; setup.ist is inline.
const std::vector<HandFile> kFiles = {
    {0, "setup.ist", 14, 0, kTreeFileInline, "Install=Dravix"},
    {0, "install.exe", 70000, 0x01DB000000000000, 0, ""},
    {0, "readme.txt", 0, 0, 0, ""},
    {1, "app.dll", 3000, 0, 0, ""},
    {2, "p.dll", 50000, 0, 0, ""},
};

// Every event a visitor hears, as text, and each file's bytes checked against the `whole` it is given.
class Recorder : public TreeFileVisitor {
 public:
  bool Begin(const TreeFile& file) override {
    bytes_.clear();
    events.push_back("begin " + std::string(file.name, file.name + file.nameBytes));
    return true;
  }
  bool Take(const uint8_t* bytes, size_t size) override {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    return true;
  }
  bool End(const TreeFile& file, const uint8_t* whole) override {
    // whole is compared only when given, and then the bytes gathered by Take must equal its first
    // bytes_.size() bytes.
    const bool same = whole == nullptr || std::equal(bytes_.begin(), bytes_.end(), whole);
    events.push_back("end " + std::string(file.name, file.name + file.nameBytes) + " " +
                     std::to_string(bytes_.size()) + (same ? "" : " not as whole"));
    // Each file's bytes are kept so the two routes can be compared file for file.
    files.push_back(bytes_);
    return true;
  }
  std::vector<std::string> events;
  std::vector<Bytes> files;

 private:
  Bytes bytes_;
};

TEST(TreeFromStream, GivesTheFilesAsTheMappedArchiveReadingOnlyTheIndexToOpen) {
  struct Case {
    const char* what;
    TreeArchive tree;
  } const cases[] = {
      {"a run of one entry", {kFolders, kFiles, {}}},
      {"a run of several entries cut inside files, one of them empty", {kFolders, kFiles, {1000, 0, 69500, 3000}}},
      {"no run", {{}, {{0, "setup.ist", 3, 0, kTreeFileInline, "a=b"}, {0, "empty", 0, 0, 0, ""}}, {}}},
  };
  // The second case's cuts fall 1000 bytes into install.exe, 500 into app.dll and 500 into p.dll,
  // with an empty entry between.
  for (const Case& c : cases) {
    const std::vector<TestEntry> entries = c.tree.Entries();
    const Bytes archive = ArchiveBytes(entries);
    TreePayload mapped;
    ASSERT_EQ(mapped.Open({archive.data(), static_cast<int32_t>(archive.size())}), CT_OK) << c.what;
    Recorder fromMap;
    EXPECT_EQ(mapped.ReadFiles(fromMap), CT_OK) << c.what;

    MemorySource source(archive);
    EntryStream stream(source);
    TreePayload streamed;
    ASSERT_EQ(streamed.Open(stream), CT_OK) << c.what;
    // Open from the stream reads no further than the index entry; the run is read only by
    // ReadFiles.
    EXPECT_EQ(stream.Position(), ArchiveBytes({entries[0]}).size()) << c.what << ": the index's entry alone";
    EXPECT_EQ(streamed.index().RunBytes(), c.tree.RunBytes().size()) << c.what;
    Recorder fromStream;
    EXPECT_EQ(streamed.ReadFiles(fromStream), CT_OK) << c.what;
    EXPECT_EQ(fromStream.events, fromMap.events) << c.what;
    EXPECT_EQ(fromStream.files, fromMap.files) << c.what;
    // ReadFiles then consumes the stream to its last byte.
    EXPECT_EQ(stream.Position(), archive.size()) << c.what;
    ASSERT_EQ(fromStream.files.size(), c.tree.files.size()) << c.what;
    for (size_t i = 0; i < c.tree.files.size(); ++i) {
      const HandFile& file = c.tree.files[i];
      // Inline files are checked against their inline text, the others against FileBytes.
      const Bytes expected = (file.flags & kTreeFileInline) ? ToBytes(file.inlineData) : c.tree.FileBytes(file);
      EXPECT_EQ(fromStream.files[i], expected) << c.what << ": " << file.name;
    }
  }
}

TEST(TreeFromStream, ARunOfTheWrongSizeOrDamagedFailsBeforeItsLastFileEnds) {
  // The last entry holds p.dll alone.
  const TreeArchive tree{kFolders, kFiles, {1000, 72000}};
  const Bytes good = ArchiveBytes(tree.Entries());
  // The archives as spoiled, and whether the mapped archive's Open finds it already.
  std::vector<TestEntry> longer = tree.Entries();
  // The end marker moves from the last entry to one more, whose five bytes take the run past the
  // files' size.
  longer.back().stored.pop_back();
  longer.push_back(TreeEntry(kModeTreeDataContinues, StoredChunks(Bytes(5, 'x'), false), 5));
  longer.back().stored.push_back(0);
  std::vector<TestEntry> shorter = tree.Entries();
  // Without the last entry, the one before has no end marker. The stream meets the data's end,
  // while the mapped Open sees the run short of the files.
  shorter.pop_back();
  std::vector<TestEntry> overshooting = tree.Entries();
  // The last entry claims one byte more than its chunks hold and the files need.
  overshooting.back().decodedSize += 1;
  TreeArchive noEnd = tree;
  noEnd.endMarker = false;
  std::vector<TestEntry> damaged = tree.Entries();
  damaged.back().checkword = 1;
  std::vector<TestEntry> trailing = tree.Entries();
  // A byte after the end marker.
  trailing.back().stored.push_back(0);
  struct Case {
    const char* what;
    Bytes archive;
    int32_t error;
    int32_t mappedError;  // the mapped archive finds the wrong sizes as it opens
  } const cases[] = {
      {"an entry more, after the files' bytes", ArchiveBytes(longer), CT_ERR_TREE_DATA, CT_ERR_TREE_DATA},
      {"the last entry missing: the one before ends the run", ArchiveBytes(shorter), CT_ERR_LZMA2_NO_END,
       CT_ERR_TREE_DATA},
      {"a last entry that claims more than the files", ArchiveBytes(overshooting), CT_ERR_TREE_DATA,
       CT_ERR_TREE_DATA},
      {"no end marker", ArchiveBytes(noEnd.Entries()), CT_ERR_LZMA2_NO_END, CT_ERR_LZMA2_NO_END},
      {"bytes after the end marker", ArchiveBytes(trailing), CT_ERR_LZMA2_TRAILING, CT_ERR_LZMA2_TRAILING},
      {"a damaged last entry", ArchiveBytes(damaged), CT_ERR_TREE_ENTRY_DAMAGED, CT_ERR_TREE_ENTRY_DAMAGED},
      {"the stream cut inside the last entry", Bytes(good.begin(), good.end() - 1), CT_ERR_TREE_ENTRY_DAMAGED,
       CT_ERR_TREE_ENTRY_DAMAGED},
  };
  for (const Case& c : cases) {
    MemorySource source(c.archive);
    EntryStream stream(source);
    TreePayload streamed;
    // Open from the stream succeeds in every case: it reads the index alone, so the run's faults
    // show only in ReadFiles.
    ASSERT_EQ(streamed.Open(stream), CT_OK) << c.what;
    Recorder recorder;
    EXPECT_EQ(streamed.ReadFiles(recorder), c.error) << c.what;
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "end p.dll 50000"), 0) << c.what;
    // The four ends are setup.ist, install.exe, readme.txt and app.dll, all held before the last
    // entry.
    EXPECT_EQ(recorder.events.back(), "begin p.dll") << c.what << ": every file before it ended";
    EXPECT_EQ(std::count_if(recorder.events.begin(), recorder.events.end(),
                            [](const std::string& event) { return event.rfind("end ", 0) == 0; }),
              4)
        << c.what;
    TreePayload mapped;
    // The mapped route may already fail in Open, where it sees the run's size; then that error is
    // the one compared.
    const int32_t opened = mapped.Open({c.archive.data(), static_cast<int32_t>(c.archive.size())});
    Recorder fromMap;
    EXPECT_EQ(opened != CT_OK ? opened : mapped.ReadFiles(fromMap), c.mappedError) << c.what;
    EXPECT_EQ(std::count(fromMap.events.begin(), fromMap.events.end(), "end p.dll 50000"), 0) << c.what;
  }
}

}  // namespace
