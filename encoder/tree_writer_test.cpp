// Trees written by kelpack's writer and read back as the launcher reads them: every file at its path with
// its bytes and time, empty folders kept, the setup-information file in the index, the same bytes for any
// number of workers.
#include "encoder/tree_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/tree_payload.h"
#include "encoder/archive_sink.h"
#include "encoder/lzma2_run_encoder.h"
#include "encoder/testing/sample_data.h"
#include "encoder/workers.h"
#include "launcher/launch_plan.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Converts UTF-16 to UTF-8 by hand so the tests can build expected paths without relying on a
// locale. A code point picks 1 to 4 bytes by its size. For example, U+0141 is below 0x800, so it
// takes two bytes: 0xC0 | 5 = 0xC5, then 0x80 | 0x01 = 0x81.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate is joined with the next unit, and the pre-increment moves i past that unit.
    // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      // From 0x10000 up, four bytes are needed, and the first byte keeps only the top three bits
      // of the code point.
      out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
              static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

// Holds what the collector records for one path: the bytes gathered through Take, the time from
// Begin, whether the index carried the file's data inline, and whether End received a whole
// buffer.
struct ReadFile {
  Bytes bytes;
  uint64_t time = 0;
  bool inIndex = false;
  bool whole = false;  // its bytes were all in memory at its end
};

// Every file of a tree archive by its path ('/' between the names), as the visitor hears of it.
class Collector : public TreeFileVisitor {
 public:
  // The index is held by reference, so it must outlive the collector. Each test here takes it from
  // a TreePayload that stays alive through ReadFiles.
  explicit Collector(const TreeIndex& index) : index_(index) {}
  // Rebuilds the full path from the parent folder and the name through the index. It then turns
  // backslashes into slashes and converts to UTF-8, so the key matches the path handed to the
  // writer. Begin also appends the path to order and starts a fresh record.
  bool Begin(const TreeFile& file) override {
    char16_t path[1024];
    // The buffer holds 1024 UTF-16 units, and the returned length tells how many of them form the
    // path.
    const int32_t length = index_.Path(file.parent, file.name, file.nameBytes, path, 1024);
    std::u16string text(path, static_cast<size_t>(length));
    for (char16_t& c : text)
      if (c == u'\\') c = u'/';
    current_ = Utf8(text);
    order.push_back(current_);
    // Assigning a new record replaces anything seen before under the same path. Bytes start empty;
    // whole stays false until End says otherwise.
    files[current_] = {{}, file.time, file.inlineData != nullptr, false};
    return true;
  }
  // Pieces are appended to whichever file Begin named last. The test therefore relies on one
  // file's pieces arriving between its Begin and its End.
  bool Take(const uint8_t* bytes, size_t size) override {
    files[current_].bytes.insert(files[current_].bytes.end(), bytes, bytes + size);
    return true;
  }
  // When the reader hands over the whole file, it must match the pieces gathered. In every case,
  // the gathered count must equal the size recorded in the index.
  bool End(const TreeFile& file, const uint8_t* whole) override {
    const Bytes& bytes = files[current_].bytes;
    files[current_].whole = whole != nullptr;
    if (whole) {
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), whole)) << current_;
    }
    EXPECT_EQ(bytes.size(), file.size) << current_;
    return true;
  }

  // Keyed by UTF-8 path with '/', while order lists paths in the order Begin saw them. This lets
  // the first test check the writer's sort.
  std::map<std::string, ReadFile> files;
  std::vector<std::string> order;

 private:
  const TreeIndex& index_;
  std::string current_;
};

// Builds a small tree. It has a 14-byte setup-information file at the top, files two folders deep,
// a file with no time, an empty file, a folder and name outside ASCII, and a 29,900-byte slice
// (bytes 100 to 30,000) of another file's text.
std::vector<TreeFileIn> Product() {
  const Bytes text = sample_data::EnglishLikeText(40000);
  return {
      {"install.exe", sample_data::BinaryLike(300000), 0x01DB5A0000000000},
      {"setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'D', 'r', 'a', 'v', 'i', 'x'}, 0x01DB5A0000001000},
      {"bin/app.dll", sample_data::BinaryLike(120000, 7), 0x01DB590000000000},
      {"bin/plugins/p.dll", sample_data::Mixed(70000), std::nullopt},
      {"data/x.dat", sample_data::RandomBytes(50000), 0x01DB5A0000000000},
      {"data/empty.txt", {}, 0x01DB5A0000000000},
      {Utf8(u"\u0141\u00F3d\u017A/\u8AAC\u660E\u66F8.pdf"), text, 0x01DB5A0000000001},
      {Utf8(u"docs/readme.txt"), Bytes(text.begin() + 100, text.begin() + 30000), 1},
  };
}

// Writes the tree with two threads, then reads it back. Seven folders result because the three
// given ones merge with those the paths imply. Both lists name bin, but it is counted once.
TEST(WriteTreeArchive, EveryFileComesBackAtItsPath) {
  const std::vector<TreeFileIn> files = Product();
  const std::vector<std::string> folders = {"empty", "empty/deeper", "bin"};
  Workers workers(2);
  const Bytes archiveBytes = WriteTreeArchive(files, folders, workers);
  const PayloadArchive archive{archiveBytes.data(), static_cast<int32_t>(archiveBytes.size())};
  ASSERT_TRUE(IsTreeArchive(archive));
  TreePayload tree;
  ASSERT_EQ(tree.Open(archive), CT_OK);
  EXPECT_EQ(tree.index().FolderCount(), 7u) << "bin, bin/plugins, data, docs, empty, empty/deeper, Łódź";
  // With the writer's default settings, the roughly 610,000 bytes of this tree go into a single
  // run entry.
  EXPECT_EQ(tree.RunEntries(), 1);
  Collector collector(tree.index());
  ASSERT_EQ(tree.ReadFiles(collector), CT_OK);
  ASSERT_EQ(collector.files.size(), files.size());
  for (const TreeFileIn& file : files) {
    // operator[] inserts an empty record for a path never visited. A missing file then fails on
    // its bytes and time rather than crashing the test.
    const ReadFile& read = collector.files[file.path];
    EXPECT_EQ(read.bytes, file.data) << file.path;
    // A file given no time comes back with time 0.
    EXPECT_EQ(read.time, file.lastWrite.value_or(0)) << file.path;
    // Only setup.ist has its data in the index; every other file's data is in the run.
    EXPECT_EQ(read.inIndex, file.path == "setup.ist") << file.path;
    EXPECT_TRUE(read.whole) << file.path << ": the window holds every file of this small run";
  }
  // By folder, then name.
  EXPECT_EQ(collector.order, (std::vector<std::string>{"install.exe", "setup.ist", "bin/app.dll", "bin/plugins/p.dll",
                                                       "data/empty.txt", "data/x.dat", "docs/readme.txt",
                                                       Utf8(u"\u0141\u00F3d\u017A/\u8AAC\u660E\u66F8.pdf")}));

  // The single-thread archive must equal the two-thread one byte for byte, so how pieces were
  // scheduled cannot show in the output.
  Workers alone(1);
  EXPECT_EQ(WriteTreeArchive(files, folders, alone), archiveBytes) << "the same bytes on one thread";
}

TEST(WriteTreeArchive, ARunOfManyEntriesAndAFileLargerThanTheWindow) {
  // Segments of 64 KiB: files straddle the cuts between the run's entries, and 3 MiB of zeros outgrow the
  // window (its small dictionary and a chunk), so their end finds only their last bytes in memory.
  constexpr lzma_encoder::RunSettings kSmallSegments{size_t{64} << 10, size_t{64} << 10, 1, {48, 16}, {3, 0, 0}};
  // Three copies of one 100,000-byte text are followed by 3 MiB of zeros. The total is 3,445,728
  // bytes, and cutting it every 65,536 bytes gives 52.6, hence 53 entries.
  std::vector<TreeFileIn> files;
  const Bytes text = sample_data::EnglishLikeText(100000);
  for (int i = 0; i < 3; ++i) files.push_back({"part" + std::to_string(i) + ".txt", text, std::nullopt});
  // Flipping byte 7 of the middle copy makes it differ from its neighbours, so matching data
  // across entry cuts must still keep each file's own bytes.
  files[1].data[7] ^= 0x55;
  files.push_back({"deep/er/zeros.bin", sample_data::Zeros(size_t{3} << 20), std::nullopt});
  Workers workers(2);
  const Bytes archiveBytes = WriteTreeArchive(files, {}, workers, {}, kSmallSegments);
  const PayloadArchive archive{archiveBytes.data(), static_cast<int32_t>(archiveBytes.size())};
  TreePayload tree;
  ASSERT_EQ(tree.Open(archive), CT_OK);
  EXPECT_EQ(tree.RunEntries(), 53) << "3,445,728 bytes cut every 64 KiB";
  Collector collector(tree.index());
  ASSERT_EQ(tree.ReadFiles(collector), CT_OK);
  for (const TreeFileIn& file : files) EXPECT_EQ(collector.files[file.path].bytes, file.data) << file.path;
  // The zeros outgrow the window, so End receives no whole buffer for them. The 100,000 bytes of
  // part2.txt still fit.
  EXPECT_FALSE(collector.files["deep/er/zeros.bin"].whole);
  EXPECT_TRUE(collector.files["part2.txt"].whole);
}

// Serves files' bytes by path, as kelpack reads its inputs, and notes the largest piece asked for.
class PathSource : public TreeDataSource {
 public:
  // Copies each file's bytes under its path. Read looks them up with at(), so an unlisted path
  // throws.
  explicit PathSource(std::span<const TreeFileIn> files) {
    for (const TreeFileIn& file : files) bytes_[file.path] = file.data;
  }
  // Serves into.size() bytes from offset and records the largest request. It throws when the held
  // bytes end before the piece does, which the short-file test relies on.
  void Read(const TreeFileIn& file, uint64_t offset, std::span<uint8_t> into) override {
    const Bytes& bytes = bytes_.at(file.path);
    if (offset + into.size() > bytes.size()) throw std::runtime_error(file.path + " grew shorter");
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(offset), into.size(), into.begin());
    largestPiece = std::max(largestPiece, into.size());
  }
  size_t largestPiece = 0;

 private:
  std::map<std::string, Bytes> bytes_;
};

// In the listed copy, each file that is not inline keeps only its size. The writer must therefore
// fetch those bytes through the source, and the result must equal the in-memory archive for one,
// two and three threads.
TEST(WriteTreeArchive, ReadInPiecesAndWrittenAsCodedGivesTheSameArchive) {
  constexpr lzma_encoder::RunSettings kSmallSegments{size_t{64} << 10, size_t{64} << 10, 1, {48, 16}, {3, 0, 0}};
  const std::vector<TreeFileIn> inMemory = Product();
  std::vector<TreeFileIn> listed = inMemory;
  // Only files kept in the index keep their data here. The byte count check below adds 14 for
  // setup.ist alone.
  for (TreeFileIn& file : listed)
    if (!IsInlineTreeFile(file.path)) {
      file.sourceSize = file.data.size();
      file.data.clear();
    }
  const std::vector<std::string> folders = {"empty"};
  for (const unsigned threads : {1u, 2u, 3u}) {
    Workers workers(threads);
    const Bytes expected = WriteTreeArchive(inMemory, folders, workers, {}, kSmallSegments);
    PathSource source(inMemory);
    MemoryArchiveSink sink;
    size_t toldFiles = 0;
    uint64_t toldBytes = 0;
    const TreeArchiveWritten written = WriteTreeArchive(
        listed, folders, workers, sink, source,
        [&](size_t files, uint64_t bytes) {
          toldFiles += files;
          toldBytes += bytes;
        },
        kSmallSegments);
    const Bytes archive = sink.Take();
    EXPECT_EQ(archive, expected) << threads << " threads";
    EXPECT_EQ(written.size, archive.size());
    EXPECT_EQ(toldFiles, listed.size()) << "every file told of once";
    // The reported bytes are the run's bytes plus the 14 bytes of setup.ist, which sit in the
    // index rather than the run.
    EXPECT_EQ(toldBytes, written.runBytes + 14) << "and every byte, the index's setup.ist's too";
    // With 64 KiB segments, the requests stay within threads × 65,536 bytes; for three threads
    // that is 196,608 bytes.
    EXPECT_LE(source.largestPiece, threads * (size_t{64} << 10)) << "no more than a batch of segments at once";
    // The archive up to its index's end is a tree without its run, all the launch plan needs.
    const PayloadArchive head{archive.data(), static_cast<int32_t>(written.indexEnd)};
    // The head alone yields the product name, because setup.ist is read from the index.
    EXPECT_STREQ(ScanPayload(head).productName, "Dravix");
    // The run holds every file outside the index: 300,000 + 120,000 + 70,000 + 50,000 + 40,000 +
    // 29,900 = 609,900 bytes. The empty file adds nothing.
    EXPECT_EQ(written.runBytes, 300000u + 120000 + 70000 + 50000 + 40000 + 29900);
  }
}

// a.bin is listed at 100,000 bytes and held in full. b.bin is listed at 10 bytes but the source
// holds only 5, so Read throws and the exception comes out of WriteTreeArchive.
TEST(WriteTreeArchive, AFileThatCannotBeReadEndsTheWriting) {
  std::vector<TreeFileIn> listed = {{"a.bin", {}, std::nullopt, 100000}, {"b.bin", {}, std::nullopt, 10}};
  std::vector<TreeFileIn> shorter = {{"a.bin", Bytes(100000, 1), std::nullopt}, {"b.bin", Bytes(5, 2), std::nullopt}};
  PathSource source(shorter);
  MemoryArchiveSink sink;
  Workers workers(2);
  EXPECT_THROW(WriteTreeArchive(listed, {}, workers, sink, source), std::runtime_error);
}

// Each path fails on one component: a "..", an empty component, a colon, a trailing dot, a device
// name, and a NUL byte inside the string.
TEST(WriteTreeArchive, RefusesWhatNoReaderTakes) {
  Workers workers(1);
  for (const std::string& path :
       std::vector<std::string>{"a/../b", "bin//x", "C:/x", "trailing./x", "x/NUL", std::string("a\0b", 3)}) {
    const std::vector<TreeFileIn> files = {{path, {1}, std::nullopt}};
    EXPECT_THROW(WriteTreeArchive(files, {}, workers), std::invalid_argument) << path;
  }
  // The second component is 32,000 ASCII bytes, which is 32,000 UTF-16 units against a limit of
  // 255.
  const std::vector<TreeFileIn> deep = {{std::string(200, 'a') + "/" + std::string(32000, 'b'), {}, std::nullopt}};
  EXPECT_THROW(WriteTreeArchive(deep, {}, workers), std::invalid_argument) << "a name over 255 units";
}

// The launch plan from a tree: only the files at its top count, their names tested in code page 1252 and
// kept in UTF-8, the setup-information file read from the index.
TEST(WriteTreeArchive, TheLaunchPlanReadsTheTopOfTheTree) {
  const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  // Only top-level files count. The setup.ist in sub/ is ignored even though it comes first, and
  // setup.IST at the top is found despite its case.
  const std::vector<TreeFileIn> files = {
      {"sub/setup.ist", text("Install=Wrong"), std::nullopt},
      {"setup.IST", text("[Setup]\r\nInstall=Dravix \xE9t\xE9\r\n"), std::nullopt},
      {"sub/AutoInst_Sub.exe", text("MZ"), std::nullopt},
      {Utf8(u"AutoInst_\u8AAC\u660E.exe"), text("MZ"), std::nullopt},
      {"install.exe", text("MZ"), std::nullopt},
  };
  Workers workers(1);
  const Bytes archiveBytes = WriteTreeArchive(files, {}, workers);
  const LaunchPlan plan = ScanPayload({archiveBytes.data(), static_cast<int32_t>(archiveBytes.size())});
  EXPECT_STREQ(plan.productName, "Dravix \xE9t\xE9") << "Windows ANSI, as the file holds it";
  EXPECT_EQ(std::string(plan.autoInstallName), Utf8(u"AutoInst_\u8AAC\u660E.exe"));
  EXPECT_FALSE(plan.damaged);

  Bytes spoiled = archiveBytes;
  spoiled[kPayloadFirstEntry + 30] ^= 1;  // in the index's entry: its checkword fails
  const LaunchPlan damaged = ScanPayload({spoiled.data(), static_cast<int32_t>(spoiled.size())});
  EXPECT_TRUE(damaged.damaged);
  // A failed checkword clears the whole plan, so no product name is read from a damaged index.
  EXPECT_STREQ(damaged.productName, "");

  // Only sub/setup.ist is packed, leaving nothing at the top for the plan to find.
  const std::vector<TreeFileIn> deepOnly(files.begin(), files.begin() + 1);
  const Bytes deep = WriteTreeArchive(deepOnly, {}, workers);
  const LaunchPlan none = ScanPayload({deep.data(), static_cast<int32_t>(deep.size())});
  EXPECT_STREQ(none.productName, "");
  EXPECT_STREQ(none.autoInstallName, "");
}

TEST(TreeFileOrder, FolderThenName) {
  const std::vector<TreeFileIn> files = {{"b/z.PY", {}, {}}, {"a/z.py", {}, {}}, {"y.dll", {}, {}}, {"README", {}, {}},
                                         {"a/x.py", {}, {}}, {"a/b.txt", {}, {}}, {"b/a.PY", {}, {}}};
  const std::vector<size_t> order = TreeFileOrder(files);
  // Top-level files come first: README sorts before y.dll because 'R' (0x52) is below 'y'. Then
  // come a/ and b/, each sorted by name, and upper case sorts before lower.
  EXPECT_EQ(order, (std::vector<size_t>{3, 2, 5, 4, 1, 6, 0})) << "names compared byte by byte";
}

}  // namespace
