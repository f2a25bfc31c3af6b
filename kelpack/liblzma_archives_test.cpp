// Archives whose LZMA2 entries another encoder wrote, liblzma's, as kelpack verify and extract take them:
// any conforming stream reads, with or without the x86 filter, and a changed byte is never taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/testing/archive_builder.h"
#include "archive/testing/liblzma_oracle.h"
#include "encoder/testing/sample_data.h"
#include "kelpack/commands.h"
#include "kelpack/testing/kelpack_run.h"
#include "support/file_io.h"

namespace fs = std::filesystem;

namespace {

using testing_archive::Bytes;
using testing_archive::TestEntry;

// A mode 5 entry (texts complemented, as kelpack writes them) of data encoded by liblzma at preset 6.
TestEntry Liblzma(const std::string& name, const Bytes& data, bool x86) {
  TestEntry entry;
  entry.name = name;
  entry.mode = 5;
  liblzma_oracle::Options options;
  options.x86 = x86;
  entry.stored = liblzma_oracle::StoredData(data, options);
  entry.decodedSize = static_cast<int32_t>(data.size());
  return entry;
}

Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LiblzmaArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kelpack-liblzma-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::ofstream(root_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return PathText(root_ / name);
  }
  fs::path root_;
};

TEST_F(LiblzmaArchives, VerifyAndExtractTakeThemWithAndWithoutTheFilter) {
  const Bytes code = sample_data::BinaryLike(300000);
  const Bytes text = sample_data::EnglishLikeText(200000);
  const std::vector<TestEntry> entries = {Liblzma("program.dll", code, true), Liblzma("notes.txt", text, false)};
  const std::string archive = Write("payload.bin", testing_archive::ArchiveBytes(entries));
  const Outcome verify = Kelpack({"verify", archive});
  EXPECT_EQ(verify.status, 0) << verify.err;
  const Outcome list = Kelpack({"list", archive});
  EXPECT_NE(list.out.find("lzma2+x86"), std::string::npos) << list.out;
  const Outcome extract = Kelpack({"extract", archive, "-C", PathText(root_ / "out")});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(Read(root_ / "out" / "program.dll"), code);
  EXPECT_EQ(Read(root_ / "out" / "notes.txt"), text);
}

TEST_F(LiblzmaArchives, AChangedByteIsRefusedAndNeverWrittenWhole) {
  const Bytes text = sample_data::EnglishLikeText(200000);
  const TestEntry intact = Liblzma("notes.txt", text, false);
  const Bytes intactBytes = testing_archive::EntryBytes(intact);
  // A byte in the middle of the stream, the checkword left as it was; then the checkword made to fit the
  // change, so that the stream itself is put to the test.
  TestEntry changed = intact;
  changed.stored[changed.stored.size() / 2] ^= 0x20;
  TestEntry refitted = changed;
  changed.checkword = ReadLittle32(intactBytes.data() + kCheckwordField);
  for (const TestEntry& entry : {changed, refitted}) {
    const std::string archive = Write("payload.bin", testing_archive::ArchiveBytes({entry}));
    const Outcome verify = Kelpack({"verify", archive});
    EXPECT_EQ(verify.status, 1);
    EXPECT_NE(verify.err.find("notes.txt"), std::string::npos) << verify.err;
    fs::remove_all(root_ / "out");
    EXPECT_EQ(Kelpack({"extract", archive, "-C", PathText(root_ / "out")}).status, 1);
    EXPECT_FALSE(fs::exists(root_ / "out" / "notes.txt")) << "nothing is written of it";
  }
}

}  // namespace
