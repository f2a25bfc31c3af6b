// kelpack pack of folder trees on Windows, whose paths may pass MAX_PATH as those of the trees launchers
// write may: read through the long-path form, and named in messages as the user typed them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "archive/compress_error.h"
#include "archive/tree_payload.h"
#include "encoder/testing/sample_data.h"
#include "kelpack/commands.h"
#include "kelpack/testing/kelpack_run.h"
#include "kelpack/testing/tree_reader.h"
#include "support/testing/scratch_folder_windows.h"
#include "support/testing/wide_files_windows.h"

namespace {

using wide_files::Utf8;
using wide_files::Wide;

using Bytes = std::vector<uint8_t>;

std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

// 300 characters of folders: under any folder, a path far over MAX_PATH.
const std::string kDeep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(98, 'f');

class PackTreeWindows : public ::testing::Test {
 protected:
  PackTreeWindows() : scratch_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
  // The scratch folder's own clean-up reaches only paths under MAX_PATH: what the test made goes first,
  // the deepest first.
  ~PackTreeWindows() override {
    for (auto item = made_.rbegin(); item != made_.rend(); ++item)
      if (!RemoveDirectoryW(item->c_str())) DeleteFileW(item->c_str());
  }

  // `relative` (names joined by '/') in the scratch folder, as a user types it.
  std::string At(const std::string& relative) const {
    std::string path = Utf8(scratch_.widePath()) + "\\" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  // Through the long-path form, its folders made as needed.
  void MakeFile(const std::string& relative, const Bytes& data, uint64_t time) {
    const std::wstring path = Long(Wide(At(relative)));
    MakeFolders(path.substr(0, path.rfind(L'\\')));
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << relative;
    made_.push_back(path);
    DWORD written = 0;
    const FILETIME lastWrite{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    EXPECT_TRUE(data.empty() || WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &lastWrite));
    CloseHandle(file);
  }

  void MakeFolders(const std::wstring& path) {
    for (size_t at = path.find(L'\\', Long(scratch_.widePath()).size() + 1);; at = path.find(L'\\', at + 1)) {
      const std::wstring folder = path.substr(0, at);
      if (CreateDirectoryW(folder.c_str(), nullptr)) made_.push_back(folder);
      if (at == std::wstring::npos) return;
    }
  }

  ScratchFolder scratch_;
  std::vector<std::wstring> made_;
};

TEST_F(PackTreeWindows, ATreeWithPathsPastMaxPathIsPackedAsItIs) {
  const struct {
    std::string path;
    Bytes data;
    uint64_t time;
  } files[] = {
      {"top.txt", {'t', 'o', 'p'}, 133000000000000000ull},
      {kDeep + "/long.txt", sample_data::EnglishLikeText(30000), 132000000000000000ull},
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA/\xE8\xAA\xAC\xE6\x98\x8E\xE6\x9B\xB8.txt", sample_data::BinaryLike(20000),
       131000000000000000ull},  // Łódź/説明書.txt
      {kDeep + "/empty.dat", {}, 130000000000000000ull},
  };
  for (const auto& file : files) MakeFile("product/" + file.path, file.data, file.time);
  MakeFolders(Long(Wide(At("product/empty"))));
  ASSERT_GT(At("product/" + kDeep + "/long.txt").size(), 300u);

  const Outcome pack = Kelpack({"pack", At("product"), "-o", At("payload.bin")});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  EXPECT_EQ(pack.out.rfind("Packed 4 files in 5 folders (50003 bytes) into " + At("payload.bin") + " (", 0), 0u)
      << pack.out;

  const Bytes archive = wide_files::ReadBytes(Wide(At("payload.bin")));
  TreePayload tree;
  ASSERT_EQ(tree.Open({archive.data(), static_cast<int32_t>(archive.size())}), CT_OK);
  TreeReader reader(tree.index());
  ASSERT_EQ(tree.ReadFiles(reader), CT_OK);
  ASSERT_EQ(reader.files.size(), std::size(files));
  for (const auto& file : files) {
    EXPECT_EQ(reader.files[file.path].bytes, file.data) << file.path;
    EXPECT_EQ(reader.files[file.path].time, file.time) << file.path;
  }
  std::sort(reader.folders.begin(), reader.folders.end());
  EXPECT_EQ(reader.folders, (std::vector<std::string>{kDeep.substr(0, 100), kDeep.substr(0, 201), kDeep, "empty",
                                                       "\xC5\x81\xC3\xB3" "d\xC5\xBA"}));
}

// Each refusal: exit status 1, one sentence naming the path as typed, never in the long-path form, and
// no output.
TEST_F(PackTreeWindows, RefusalsNameThePathAsTyped) {
  MakeFile("product/" + kDeep + "/long.txt", {'x'}, 130000000000000000ull);
  // Only the long-path form makes such a name, which Windows otherwise drops the dot of.
  MakeFile("product/" + kDeep + "/notes.", {'x'}, 130000000000000000ull);
  const struct {
    const char* what;
    std::string input;
    std::string message;
  } cases[] = {
      {"a missing input far down", At("product/" + kDeep + "/missing"),
       At("product/" + kDeep + "/missing") + " does not exist"},
      {"a name Windows drops the dot of, far down", At("product"),
       "the name of " + At("product/" + kDeep + "/notes.") + " ends in a blank or a dot, which Windows drops"},
  };
  for (const auto& c : cases) {
    const Outcome pack = Kelpack({"pack", c.input, "-o", At("payload.bin")});
    EXPECT_EQ(pack.status, 1) << c.what;
    EXPECT_EQ(pack.err, "kelpack pack: " + c.message + "\n") << c.what;
    EXPECT_EQ(pack.out, "") << c.what;
    EXPECT_FALSE(wide_files::Exists(Wide(At("payload.bin")))) << c.what;
  }
}

}  // namespace
