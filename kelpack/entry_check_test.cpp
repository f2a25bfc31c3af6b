// What verify and extract make of each kind of entry's data: the bytes, or the reason they cannot be had.
#include "kelpack/entry_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/testing/archive_builder.h"
#include "archive/testing/lzma_stream_writer.h"

namespace {

using testing_archive::Bytes;
using testing_archive::TestEntry;
using testing_archive::ToBytes;

// Builds the stored bytes of an LZMA2 entry whose data is the text as literals, ends the stream,
// and writes the filter byte given, 0 unless a case asks otherwise.
Bytes Lzma2Data(const std::string& text, uint8_t filter = 0) {
  lzma_writer::Lzma2Writer writer;
  writer.Lzma(3, lzma_writer::Literals(ToBytes(text)));
  writer.End();
  return writer.StoredData(filter);
}

// Holds the bytes of an archive of one entry; entry() reads that entry back through PayloadArchive
// and fails the test unless it is present.
struct Archive {
  explicit Archive(const TestEntry& entry) : bytes(testing_archive::ArchiveBytes({entry})) {}
  ArchiveEntry entry() const {
    ArchiveEntry read{};
    const PayloadArchive archive{bytes.data(), static_cast<int32_t>(bytes.size())};
    EXPECT_EQ(archive.InspectEntry(0, &read), EntryState::kPresent);
    return read;
  }
  Bytes bytes;
};

TEST(DecodeEntryData, Lzma2EntriesDecodeOrSayWhyNot) {
  struct Case {
    const char* what;
    uint32_t mode;
    Bytes stored;
    int32_t decodedSize;
    std::string problem;  // empty: the data is "setup data"
  } const cases[] = {
      {"mode 4", 4, Lzma2Data("setup data"), 10, ""},
      {"mode 5: the texts complemented, the data as is", 5, Lzma2Data("setup data"), 10, ""},
      {"a tree's index, stored as in mode 4", 20, Lzma2Data("setup data"), 10, ""},
      {"a decodedSize one byte larger", 4, Lzma2Data("setup data"), 11,
       "the data does not decode: Erreur en d\xC3\xA9" "compr\xC3\xA9ssion code 103"},
      {"an unknown filter byte", 5, Lzma2Data("setup data", 7), 10,
       "the data does not decode: Erreur en d\xC3\xA9" "compr\xC3\xA9ssion code 92"},
      {"a mode that names no data", 8, Lzma2Data("setup data"), 10, "mode 8 is unknown"},
      {"a tree's mode that names no data", 21, Lzma2Data("setup data"), 10, "mode 21 is unknown"},
      {"a run's entry", 7, Lzma2Data("setup data"), 10, "an entry of a run decodes only after the run's earlier entries"},
  };
  // Each case builds the same named entry with its own mode, stored bytes and declared size. An
  // empty problem means the data must decode to the text; any other must be that exact message,
  // with no buffer.
  for (const Case& c : cases) {
    TestEntry entry;
    entry.name = "data.bin";
    entry.mode = c.mode;
    entry.stored = c.stored;
    entry.decodedSize = c.decodedSize;
    // The temporary Archive lives until the end of this statement, so its bytes stay alive through
    // DecodeEntryData's call.
    const EntryData data = DecodeEntryData(Archive(entry).entry());
    EXPECT_EQ(data.problem, c.problem) << c.what;
    if (c.problem.empty()) {
      EXPECT_EQ(std::string(data.bytes().begin(), data.bytes().end()), "setup data") << c.what;
    } else {
      EXPECT_EQ(data.buffer, nullptr) << c.what;
    }
  }
}

}  // namespace
