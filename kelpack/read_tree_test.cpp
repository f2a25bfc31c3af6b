// kelpack list, verify and extract of trees: a small product given back byte for byte with its times and
// empty folders, crafted archives whose every fault is named, and a folder whose links lead outside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/payload_archive.h"
#include "archive/tree_index.h"
#include "archive/testing/tree_index_bytes.h"
#include "encoder/archive_writer.h"
#include "encoder/lzma2_encoder.h"
#include "encoder/testing/sample_data.h"
#include "encoder/tree_writer.h"
#include "encoder/workers.h"
#include "kelpack/commands.h"
#include "kelpack/testing/kelpack_run.h"
#include "support/file_io.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// 2026-12-14 10:39:00 UTC.
constexpr uint64_t kTime = 134417183400000000;

const std::string kLodz = "\xC5\x81\xC3\xB3\x64\xC5\xBA";                   // Łódź
const std::string kTurtle = "\xC5\xBC\xC3\xB3\xC5\x82w.txt";                // żółw.txt
const std::string kManual = "\xE8\xAA\xAC\xE6\x98\x8E\xE6\x9B\xB8.txt";     // 説明書.txt
const std::string kDeep = "deep/" + std::string(120, 'a') + "/" + std::string(120, 'b');

std::vector<TreeFileIn> Product() {
  return {
      {"setup.ist", ToBytes("[Setup]\r\nInstall=Dravix\r\n"), kTime},
      {"install.exe", sample_data::BinaryLike(70000), kTime + 10000000},
      {"bin/app.dll", sample_data::BinaryLike(50000, 7), kTime - 864000000000},
      {kLodz + "/" + kTurtle, sample_data::EnglishLikeText(30000), kTime},
      {kLodz + "/" + kManual, sample_data::EnglishLikeText(20000, 5), kTime},
      {"data/empty.txt", {}, kTime},
      {kDeep + "/" + std::string(40, 'c') + ".txt", sample_data::Mixed(5000), std::nullopt},
  };
}
const std::vector<std::string> kEmptyFolders = {"empty/deeper"};

Bytes TreeArchive(const std::vector<TreeFileIn>& files, const std::vector<std::string>& folders = {}) {
  Workers workers(1);
  return WriteTreeArchive(files, folders, workers);
}

// The archive's entries, each as it lies in it.
std::vector<Bytes> EntriesOf(const Bytes& archive) {
  std::vector<Bytes> entries;
  EntryWalk walk({archive.data(), static_cast<int32_t>(archive.size())});
  ArchiveEntry entry;
  while (walk.Next(&entry) == EntryState::kPresent)
    entries.emplace_back(archive.begin() + entry.offset, archive.begin() + entry.offset + entry.entrySize);
  return entries;
}

// An index laid out by hand, its items' parents and names given, each file's data inline, all at kTime.
struct InlineFile {
  uint64_t parent;
  std::string name;
  std::string data;
};
Bytes HandIndex(const std::vector<testing_archive::HandFolder>& folders, const std::vector<InlineFile>& files) {
  std::vector<testing_archive::HandFile> hand;
  for (const InlineFile& file : files)
    hand.push_back({file.parent, file.name, file.data.size(), kTime, kTreeFileInline, file.data});
  return testing_archive::HandTreeIndex(folders, hand);
}

Bytes IndexArchive(const Bytes& index) {
  return ArchiveOf({EntryOf(kModeTreeIndex, {}, {}, EncodeLzma2Data(index), index.size())});
}

// The archive with the byte at `offset` of entry `index`'s stored data changed, its checkword made to
// match or not.
Bytes Damaged(Bytes archive, int32_t index, size_t offset, bool checkwordMatches) {
  ArchiveEntry entry{};
  PayloadArchive view{archive.data(), static_cast<int32_t>(archive.size())};
  EXPECT_EQ(view.InspectEntry(index, &entry), EntryState::kPresent);
  archive[static_cast<size_t>(entry.stored - archive.data()) + offset] ^= 0x55;
  if (checkwordMatches) {
    uint8_t* header = archive.data() + entry.offset;
    const uint32_t checkword =
        EntryCheckword(entry.entrySize, entry.mode, entry.nameLength, entry.infoLength, header + kEntryHeaderBytes);
    for (int i = 0; i < 4; ++i) header[kCheckwordField + i] = static_cast<uint8_t>(checkword >> (8 * i));
  }
  return archive;
}

class ReadTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kelpack-read-tree-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string At(const std::string& relative) const { return PathText(root_ / PathFromArgument(relative)); }
  fs::path Path(const std::string& relative) const { return root_ / PathFromArgument(relative); }

  fs::path root_;
};

TEST_F(ReadTreeTest, ListVerifyAndExtractGiveTheTreeBack) {
  const std::vector<TreeFileIn> files = Product();
  WriteFile(Path("tree.bin"), TreeArchive(files, kEmptyFolders));

  const Outcome list = Kelpack({"list", At("tree.bin")});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.err, "");
  const std::vector<std::string> lines = {
        std::string("launch plan: asks the user to confirm the installation of \"Dravix\"\n"),
        std::string("0     20    index   "), std::string("1     22    tree    "),
        "        size  time (UTC)           path\n"
        "           -  -                    bin/\n",
        std::string("           -  -                    empty/deeper/\n"),
        "           -  -                    " + kLodz + "/\n",
        std::string("       70000  2026-12-14 10:39:01  install.exe\n"),
        std::string("          25  2026-12-14 10:39:00  setup.ist\n"),
        std::string("       50000  2026-12-13 10:39:00  bin/app.dll\n"),
        "        5000  -                    " + kDeep + "/" + std::string(40, 'c') + ".txt\n",
        std::string("           0  2026-12-14 10:39:00  data/empty.txt\n"),
        std::string("tree: 7 files in 8 folders, 175025 bytes; run of entries 1 to 1: 175000 bytes stored in "),
        std::string(", dictionary "), std::string("\n2 entries\n")};
  for (const std::string& line : lines)
    EXPECT_NE(list.out.find(line), std::string::npos) << line << "\n" << list.out;

  const Outcome verify = Kelpack({"verify", At("tree.bin")});
  ASSERT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.err, "");
  EXPECT_EQ(verify.out,
            "OK: 2 entries, all intact and decoding; 7 files in 8 folders\n"
            "launch plan: asks the user to confirm the installation of \"Dravix\"\n"
            "launch plan: starts install.exe with the launcher's command line\n");

  for (const char* threads : {"1", "2"}) {
    const fs::path out = Path(std::string("out") + threads);
    // What is there already is replaced.
    fs::create_directories(out);
    WriteFile(out / "install.exe", ToBytes("older"));
    const Outcome extract = Kelpack({"extract", At("tree.bin"), "-C", PathText(out), "--threads", threads});
    ASSERT_EQ(extract.status, 0) << threads << ": " << extract.err;
    EXPECT_EQ(extract.err, "") << threads;
    for (const TreeFileIn& file : files) {
      const fs::path written = out / PathFromArgument(file.path);
      EXPECT_EQ(ReadWholeFile(written), file.data) << threads << ": " << file.path;
      if (file.lastWrite) {
        EXPECT_EQ(LastWriteFiletime(written), *file.lastWrite) << threads << ": " << file.path;
      }
      EXPECT_NE(extract.out.find(PathText(written) + "\n"), std::string::npos) << threads << ": " << file.path;
    }
    EXPECT_TRUE(fs::is_directory(out / "empty" / "deeper")) << threads;
    EXPECT_GT(PathText(out / PathFromArgument(files.back().path)).size(), 260u);
    // Nothing else: no temporary file left.
    size_t items = 0;
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it) ++items;
    EXPECT_EQ(items, files.size() + 8) << threads;
  }
}

// Each case: what verify, list and extract say (extract names the place in the folder, the others the
// path in the tree), and what extract writes all the same.
TEST_F(ReadTreeTest, FaultsAreNamedAndWhatCanBeTrustedIsWritten) {
  const Bytes product = TreeArchive(Product());
  const std::vector<Bytes> entries = EntriesOf(product);
  const std::string ignoringCase = " on Windows, whose names ignore case";
  struct Case {
    const char* what;
    Bytes archive;
    std::vector<std::string> faults;  // verify's, in order
    int listStatus;
    size_t written;                      // files extract writes
    std::vector<std::string> extracted;  // some of them, by their paths
    std::string extractSays;             // among extract's messages
  } const cases[] = {
      {"a file named ..", IndexArchive(HandIndex({}, {{0, "a.txt", "a"}, {0, "..", "evil"}})),
       {"entry 0 (the tree's index) does not read: the file '..' at the top of the tree has a name Windows cannot "
        "write: it is the folder itself or the one above it"},
       1, 0, {}, "nothing was written"},
      {"a folder whose name hides a device",
       IndexArchive(HandIndex({{0, "bin"}, {1, "nul.d"}}, {{2, "a.txt", "a"}})),
       {"entry 0 (the tree's index) does not read: the folder 'nul.d' in bin/ has a name Windows cannot write: it "
        "is a device's name (CON, PRN, AUX, NUL, COM1, LPT1...), which Windows opens in any folder"},
       1, 0, {}, "nothing was written"},
      {"names that differ only in case, of folders and of files",
       IndexArchive(HandIndex({{0, kLodz}, {0, "\xC5\x81\xC3\x93" "D\xC5\xB9"}},
                              {{1, "ReadMe.txt", "first"}, {2, "README.TXT", "second"}, {1, "a", "x"}, {0, "a", "y"}})),
       {kLodz + "/ and \xC5\x81\xC3\x93" "D\xC5\xB9/ would be one folder" + ignoringCase +
            ": a launcher writes the files of both into the first",
        kLodz + "/ReadMe.txt and \xC5\x81\xC3\x93" "D\xC5\xB9/README.TXT would be one file" + ignoringCase +
            ": a launcher cannot write both"},
       0, 3, {kLodz + "/ReadMe.txt", kLodz + "/a", "a"},
       "\xC5\x81\xC3\x93" "D\xC5\xB9/README.TXT: not written: it and "},
      {"an index whose checkword is wrong", Damaged(product, 0, 5, false),
       {"entry 0 (the tree's index): the checkword does not match"}, 1, 0, {}, "nothing was written"},
      {"a run entry whose checkword is wrong", Damaged(product, 1, 100, false),
       {"entry 1 (the tree's run): the checkword does not match; it takes install.exe and the 6 files after it with "
        "it"},
       0, 0, {}, "7 files were not written"},
      // The first byte of the first chunk's range code, after the filter, dictionary and chunk header bytes.
      {"a run entry whose data does not decode", Damaged(product, 1, 8, true),
       {"entry 1 (the tree's run): the data does not decode: Erreur en d\xC3\xA9" "compr\xC3\xA9ssion code 105; it "
        "takes install.exe and the 6 files after it with it"},
       0, 0, {}, "7 files were not written"},
      {"no run", ArchiveOf({entries[0]}),
       {"the tree's files hold 175000 bytes outside its index, and the run after the index decodes to 0"}, 1, 0, {},
       "nothing was written"},
      {"an entry after the run", ArchiveOf({entries[0], entries[1], EntryOf(0, ToBytes("x.txt"), {}, ToBytes("x"), 1)}),
       {"1 entry after the tree is not part of it"}, 0, 7, {"install.exe", "setup.ist", "data/empty.txt"},
       "1 entry after the tree is not part of it"},
  };
  for (const Case& c : cases) {
    WriteFile(Path("crafted.bin"), c.archive);
    const Outcome verify = Kelpack({"verify", At("crafted.bin")});
    EXPECT_EQ(verify.status, 1) << c.what;
    EXPECT_EQ(verify.out, "") << c.what;
    size_t at = 0;
    for (const std::string& fault : c.faults) {
      const size_t found = verify.err.find("kelpack verify: " + fault, at);
      EXPECT_NE(found, std::string::npos) << c.what << ": " << fault << "\n" << verify.err;
      at = found == std::string::npos ? at : found;
    }
    EXPECT_EQ(std::count(verify.err.begin(), verify.err.end(), '\n'), static_cast<ptrdiff_t>(c.faults.size()))
        << c.what << ": " << verify.err;

    const Outcome list = Kelpack({"list", At("crafted.bin")});
    EXPECT_EQ(list.status, c.listStatus) << c.what << ": " << list.err;
    if (c.listStatus != 0) {
      EXPECT_EQ(list.err, "kelpack list: " + c.faults[0] + "\n") << c.what;
    }

    const fs::path out = Path("out");
    fs::remove_all(out);
    const Outcome extract = Kelpack({"extract", At("crafted.bin"), "-C", PathText(out)});
    EXPECT_EQ(extract.status, 1) << c.what;
    EXPECT_NE(extract.err.find(c.extractSays), std::string::npos) << c.what << ": " << extract.err;
    size_t files = 0;
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it)
      files += it->is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, c.written) << c.what << ": " << extract.out;
    for (const std::string& path : c.extracted)
      EXPECT_TRUE(fs::is_regular_file(out / PathFromArgument(path))) << c.what << ": " << path;
  }
}

TEST_F(ReadTreeTest, ExtractWritesNothingOutsideItsFolder) {
  const std::vector<TreeFileIn> files = {
      {"setup.ist", ToBytes("Install=X\r\n"), kTime},
      {"install.exe", sample_data::BinaryLike(3000), kTime},
      {"bin/app.dll", sample_data::BinaryLike(4000, 3), kTime},
      {"bin/plugins/p.dll", sample_data::BinaryLike(2000, 4), kTime},
      {"data/a.txt", ToBytes("a"), kTime},
  };
  WriteFile(Path("tree.bin"), TreeArchive(files));
  // Before the extraction: the folder's bin leads outside, install.exe to a file outside, and data is a file.
  fs::create_directories(Path("outside"));
  WriteFile(Path("outside/victim.txt"), ToBytes("keep"));
  fs::create_directories(Path("out"));
  fs::create_directory_symlink(Path("outside"), Path("out/bin"));
  fs::create_symlink(Path("outside/victim.txt"), Path("out/install.exe"));
  WriteFile(Path("out/data"), ToBytes("a file"));

  const Outcome extract = Kelpack({"extract", At("tree.bin"), "-C", At("out")});
  EXPECT_EQ(extract.status, 1);
  EXPECT_EQ(extract.err,
            "kelpack extract: " + At("out/bin/") + ": it is a symbolic link, which extract does not write through\n" +
                "kelpack extract: " + At("out/bin/plugins/") + ": not made: " + At("out/bin/") +
                " is not written through\n" + "kelpack extract: " + At("out/data/") +
                ": it is there, and not a folder\n" + "kelpack extract: " + At("out/bin/app.dll") +
                ": not written: " + At("out/bin/") + " is not written through\n" + "kelpack extract: " +
                At("out/bin/plugins/p.dll") + ": not written: " + At("out/bin/") + " is not written through\n" +
                "kelpack extract: " + At("out/data/a.txt") + ": not written: " + At("out/data/") +
                " is not written through\n" + "kelpack extract: 3 files and 3 folders were not written\n");
  EXPECT_EQ(ReadWholeFile(Path("outside/victim.txt")), ToBytes("keep"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("outside")), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::is_symlink(Path("out/install.exe"))) << "the link is replaced, not followed";
  EXPECT_EQ(ReadWholeFile(Path("out/install.exe")), files[1].data);
  EXPECT_EQ(ReadWholeFile(Path("out/setup.ist")), files[0].data);
  EXPECT_EQ(ReadWholeFile(Path("out/data")), ToBytes("a file"));
}

// More folders than extract holds open at once: the earlier ones are opened again, name by name.
TEST_F(ReadTreeTest, ExtractWritesIntoAnyNumberOfFolders) {
  std::vector<TreeFileIn> files;
  for (int k = 0; k < 100; ++k)
    files.push_back({"f" + std::to_string(k) + "/g/" + std::to_string(k) + ".txt", ToBytes(std::to_string(k)), kTime});
  WriteFile(Path("tree.bin"), TreeArchive(files));
  const Outcome extract = Kelpack({"extract", At("tree.bin"), "-C", At("out"), "--threads", "1"});
  ASSERT_EQ(extract.status, 0) << extract.err;
  for (const TreeFileIn& file : files) EXPECT_EQ(ReadWholeFile(Path("out/" + file.path)), file.data) << file.path;
}

// The launcher starts install.exe from the top of the tree, in any case, and nowhere else.
TEST_F(ReadTreeTest, TheLaunchPlanLooksForInstallExeAtTheTop) {
  const Bytes setup = ToBytes("[Setup]\r\nInstall=Dravix\r\n");
  for (const auto& [path, found] : {std::pair<std::string, bool>{"INSTALL.EXE", true}, {"bin/install.exe", false}}) {
    WriteFile(Path("tree.bin"), TreeArchive({{"setup.ist", setup, kTime}, {path, {'M', 'Z'}, kTime}}));
    const Outcome verify = Kelpack({"verify", At("tree.bin")});
    EXPECT_EQ(verify.status, 0) << path << ": " << verify.err;
    EXPECT_EQ(verify.err.find("would start install.exe, which they do not hold") == std::string::npos, found)
        << path << ": " << verify.err;
  }
}

}  // namespace
