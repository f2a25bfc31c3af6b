// A tree written into the extraction folder on the real Windows file services: folders made, held and
// emptied of an earlier run's files, paths of any length, crafted indexes that must write nothing.
#include "launcher/tree_extraction.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/testing/tree_index_bytes.h"
#include "encoder/archive_writer.h"
#include "encoder/lzma2_encoder.h"
#include "encoder/testing/sample_data.h"
#include "encoder/tree_writer.h"
#include "encoder/workers.h"
#include "launcher/extraction.h"
#include "launcher/folder_guard.h"
#include "support/testing/scratch_folder_windows.h"
#include "support/testing/wide_files_windows.h"

namespace {

using wide_files::Utf8;
using wide_files::Wide;

using Bytes = std::vector<uint8_t>;

// The long-path form, which reaches a path of any length.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

// These helpers go through the long-path form, so the paths under kDeep, longer than MAX_PATH, can
// be checked and read like any other.
bool Exists(const std::wstring& path) { return wide_files::Exists(Long(path)); }
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Read(const std::wstring& path) { return wide_files::ReadBytes(Long(path)); }
// Creates or truncates a file and writes text into it, to plant what an earlier run or another
// program left behind.
void Write(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// The answers for g_folderGuard.isElevated: the fixture starts every test not elevated, and one
// test swaps in Elevated.
bool NotElevated() { return false; }
bool Elevated() { return true; }

// The label calls an elevated run makes, as Wine neither stores nor enforces labels.
int g_labelsSet = 0, g_labelsTaken = 0;
// Counts a call that sets a SACL with at least one ACE as a label set, and any other (no SACL or
// an empty one) as a label taken away; it returns 0, ERROR_SUCCESS, so the folder code goes on as
// if the label took.
DWORD WINAPI CountingSetSecurityInfo(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL sacl) {
  ++(sacl && sacl->AceCount > 0 ? g_labelsSet : g_labelsTaken);
  return 0;
}

// 300 characters of folders: with the temporary path, a path far over MAX_PATH.
const std::string kDeep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(98, 'f');

// Seven files spread over top-level, nested, non-ASCII and very deep folders, one of them empty,
// each with its own last-write time as a FILETIME count, so a test can check that the time reached
// the file.
std::vector<TreeFileIn> Product() {
  return {
      {"setup.ist", Text("Install=Dravix"), 133100000000000000ull},
      {"install.exe", sample_data::BinaryLike(100000), 133000000000000000ull},
      {"bin/app.dll", sample_data::BinaryLike(50000, 9), 132000000000000000ull},
      {"bin/plugins/p.dll", sample_data::Mixed(30000), 131000000000000000ull},
      {Utf8(L"\u0141\u00F3d\u017A/\u8AAC\u660E\u66F8.pdf"), sample_data::EnglishLikeText(20000), 130000000000000000ull},
      {Utf8(L"\u65E5\u672C/\u0141\u00F3d\u017A/empty.txt"), {}, 129000000000000000ull},
      {kDeep + "/long.txt", Text("far down"), 128000000000000000ull},
  };
}

// Each test gets its own scratch folder, named after the test, with tmp_kel inside it; the folder
// guard is set to not elevated for the test and restored after it.
class TreeExtraction : public ::testing::Test {
 protected:
  TreeExtraction() : scratch_(::testing::UnitTest::GetInstance()->current_test_info()->name(), true) {
    g_folderGuard.isElevated = NotElevated;
  }
  ~TreeExtraction() override {
    g_folderGuard = saved_;
    // Runs in the destructor's body, before scratch_ is destroyed, so the paths too long for its
    // own clean-up are already gone by then.
    RemoveLongTree(scratch_.widePath());
  }

  std::wstring Folder() const { return scratch_.widePath() + L"\\tmp_kel"; }
  // Converts a payload path from UTF-8 and turns its slashes into backslashes under tmp_kel:
  // bin/app.dll becomes the scratch folder's tmp_kel\bin\app.dll.
  std::wstring In(const std::string& path) const {
    std::wstring wide = Wide(path);
    for (wchar_t& c : wide)
      if (c == L'/') c = L'\\';
    return Folder() + L"\\" + wide;
  }

  int Extract(const std::vector<TreeFileIn>& files, const std::vector<std::string>& folders = {},
              StartableFile* startable = nullptr, int startableCount = 0, WrittenFiles* written = nullptr) {
    // One worker builds the archive, which stays in archive_ so that later calls to ExtractArchive
    // can extract it again.
    Workers workers(1);
    archive_ = WriteTreeArchive(files, folders, workers);
    return ExtractArchive(startable, startableCount, written);
  }
  int ExtractArchive(StartableFile* startable = nullptr, int startableCount = 0, WrittenFiles* written = nullptr,
                     const wchar_t* unpackFolder = nullptr) {
    // Both are reset, so a call in a loop never reads the previous call's folder or failure.
    folderPath_[0] = 0;
    failure_ = LaunchFailure{};
    ExtractionNotes notes{startable, startableCount, &failure_, written};
    notes.unpackFolder = unpackFolder;
    const PayloadArchive view{archive_.data(), static_cast<int32_t>(archive_.size())};
    // ExtractPayload writes the folder it used into folderPath_, whose 256 characters are given as
    // its size; the tests expect 1 for success and 0 for a failure, with the reason in failure_.
    return ExtractPayload(folderPath_, 256, view, notes);
  }

  // The scratch folder's own clean-up reaches only paths under MAX_PATH.
  static void RemoveLongTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Long(folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      const std::wstring name = found.cFileName;
      // Skipping these keeps the recursion from walking back into the folder itself or its parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring full = folder + L"\\" + name;
      // A read-only file or folder could not otherwise be deleted.
      SetFileAttributesW(Long(full).c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Children first, because RemoveDirectoryW takes only an empty folder; the folder passed
        // in is emptied but stays.
        RemoveLongTree(full);
        RemoveDirectoryW(Long(full).c_str());
      } else {
        DeleteFileW(Long(full).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  // Declared before scratch_ and set before the constructor's body runs, so it holds the guard as
  // it was before the test changed it.
  const FolderGuard saved_ = g_folderGuard;
  ScratchFolder scratch_;
  Bytes archive_;
  wchar_t folderPath_[256];
  LaunchFailure failure_;
};

TEST_F(TreeExtraction, EveryFileAtItsPlaceWithItsTimeHeldUntilLetGo) {
  const std::vector<TreeFileIn> files = Product();
  StartableFile startable[1];
  startable[0].name = "INSTALL.EXE";
  WrittenFiles written(PayloadArchive{nullptr, 0});
  // The extra folders are one that holds nothing and one that also holds files; the startable file
  // is asked for in capitals, so it has to be found whatever the case.
  ASSERT_EQ(Extract(files, {"empty", Utf8(L"\u65E5\u672C")}, startable, 1, &written), 1) << failure_.error;
  EXPECT_GT(In(files.back().path).size(), 300u) << "the longest path is over MAX_PATH";
  for (const TreeFileIn& file : files) {
    EXPECT_EQ(Read(In(file.path)), file.data) << file.path;
    // Every file in Product has a time, so reading the optional here is sound.
    EXPECT_EQ(wide_files::LastWrite(Long(In(file.path))), *file.lastWrite) << file.path;
  }
  EXPECT_TRUE(Exists(In("empty"))) << "an empty folder is made too";
  EXPECT_TRUE(startable[0].written) << "install.exe, whatever the case of its name";

  // Held: neither a file nor a folder of the tree can be deleted, renamed or changed meanwhile.
  EXPECT_FALSE(DeleteFileW(Long(In("bin/app.dll")).c_str()));
  EXPECT_FALSE(MoveFileW(Long(In("bin/plugins")).c_str(), Long(In("bin/moved")).c_str()));
  EXPECT_FALSE(MoveFileW(Long(In("bin")).c_str(), Long(In("elsewhere")).c_str()));
  // Sharing reading and writing is not enough: the held handle shares reading only, so opening for
  // writing fails.
  EXPECT_EQ(CreateFileW(Long(In("bin/app.dll")).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  written.LetGo();
  // After LetGo the tree's folders are no longer held and can be renamed.
  EXPECT_TRUE(MoveFileW(Long(In("bin/plugins")).c_str(), Long(In("bin/moved")).c_str())) << "let go";
}

TEST_F(TreeExtraction, WhatAnEarlierRunLeftInThePayloadsFoldersIsGone) {
  // tmp_kel is set up as an earlier run might leave it: stray DLLs, a hidden one, a read-only
  // older copy of a payload file, folders the payload does not name, a dotted file at the top, and
  // a file where the payload has a folder.
  CreateDirectoryW(Folder().c_str(), nullptr);
  const std::wstring bin = wide_files::MakeFolders(Folder(), {L"bin"});
  Write(bin + L"\\version.dll", "planted beside the payload's DLLs");
  Write(bin + L"\\.hidden.dll", "planted too");
  Write(bin + L"\\app.dll", "an older copy");
  SetFileAttributesW(Long(bin + L"\\app.dll").c_str(), FILE_ATTRIBUTE_READONLY);
  wide_files::MakeFolders(bin, {L"unnamed"});
  Write(bin + L"\\unnamed\\stays.txt", "a folder the payload does not name");
  wide_files::MakeFolders(Folder(), {L"other"});
  Write(Folder() + L"\\other\\stays.txt", "a folder the payload does not name");
  Write(Folder() + L"\\.config", "a name with a dot at the top stays, as ever");
  Write(Folder() + L"\\data", "a file where the payload has a folder");

  // Only bin and data are folders the payload names, so only their plain files are expected to go;
  // what sits in other folders or at the top is expected to stay.
  ASSERT_EQ(Extract({{"bin/app.dll", {'M', 'Z'}, std::nullopt}, {"data/x.dat", {1, 2}, std::nullopt}}), 1)
      << failure_.error;
  EXPECT_FALSE(Exists(bin + L"\\version.dll"));
  EXPECT_FALSE(Exists(bin + L"\\.hidden.dll"));
  EXPECT_EQ(Read(bin + L"\\app.dll"), (Bytes{'M', 'Z'}));
  EXPECT_TRUE(Exists(bin + L"\\unnamed\\stays.txt"));
  EXPECT_TRUE(Exists(Folder() + L"\\other\\stays.txt"));
  EXPECT_TRUE(Exists(Folder() + L"\\.config"));
  EXPECT_EQ(Read(In("data/x.dat")), (Bytes{1, 2})) << "the file in the way is gone, the folder made";
}

// An index written by hand, as a crafted payload would hold it, wrapped into an archive whose run holds
// the files' bytes.
Bytes CraftedTree(const std::vector<testing_archive::HandFolder>& folders,
                  const std::vector<std::pair<uint64_t, std::string>>& files) {
  std::vector<testing_archive::HandFile> hand;
  // Each file gets size 1, so the run below holds one byte per file.
  for (const auto& file : files) hand.push_back({file.first, file.second, 1, 0, 0, ""});  // a byte each
  const Bytes index = testing_archive::HandTreeIndex(folders, hand);
  std::vector<std::vector<uint8_t>> entries;
  entries.push_back(EntryOf(kModeTreeIndex, {}, {}, EncodeLzma2Data(index), index.size()));
  // With no files the archive holds the index entry alone, with no data entry.
  if (!files.empty()) {
    // The run: filter 0, the smallest dictionary, one stored chunk of a byte a file, the end.
    Bytes run{0, 0, 1, 0, static_cast<uint8_t>(files.size() - 1)};
    run.insert(run.end(), files.size(), 'x');
    run.push_back(0);
    entries.push_back(EntryOf(kModeTreeData, {}, {}, run, files.size()));
  }
  return ArchiveOf(std::move(entries));
}

TEST_F(TreeExtraction, ACraftedIndexWritesNothingAnywhere) {
  const std::wstring outside = scratch_.widePath() + L"\\outside.txt";
  const struct {
    const char* what;
    std::vector<testing_archive::HandFolder> folders;
    std::vector<std::pair<uint64_t, std::string>> files;
  } cases[] = {
      {"..", {}, {{0, ".."}}},
      {"a folder ..", {{0, ".."}}, {{1, "outside.txt"}}},
      {"a path", {}, {{0, "..\\outside.txt"}}},
      {"a forward path", {}, {{0, "../outside.txt"}}},
      {"a drive", {}, {{0, "C:"}}},
      {"a drive path", {{0, "C:"}}, {{1, "x.txt"}}},
      {"a UNC path", {}, {{0, "\\\\server\\share\\x"}}},
      {"the long-path form", {}, {{0, "\\\\?\\C:\\x"}}},
      {"a stream", {}, {{0, "install.exe:evil"}}},
      {"a device", {}, {{0, "NUL"}}},
      {"a device with an extension", {{0, "bin"}}, {{1, "com1.dll"}}},
      {"a folder in no folder", {}, {{2, "x.txt"}}},
      {"a folder in itself", {{1, "loop"}}, {{1, "x.txt"}}},
      {"a trailing dot", {}, {{0, "install.exe."}}},
  };
  // Every case must be refused at the prepare step, before anything is made, so not even tmp_kel
  // exists afterwards.
  for (const auto& c : cases) {
    archive_ = CraftedTree(c.folders, c.files);
    EXPECT_EQ(ExtractArchive(), 0) << c.what;
    EXPECT_EQ(failure_.step, LaunchStep::kPrepare) << c.what;
    EXPECT_EQ(failure_.error, kPayloadDamaged) << c.what;
    EXPECT_FALSE(Exists(outside)) << c.what;
    EXPECT_FALSE(Exists(Folder())) << c.what << ": nothing made, not even the folder";
  }
  // The crafting is sound: the same index with good names writes.
  archive_ = CraftedTree({{0, "bin"}}, {{1, "x.txt"}, {0, "y.txt"}});
  ASSERT_EQ(ExtractArchive(), 1);
  EXPECT_EQ(Read(In("bin/x.txt")), (Bytes{'x'}));
}

TEST_F(TreeExtraction, APathThroughAFileOrTwoNamesForOneFileStopTheWriting) {
  // A file and a folder of one name: the folder comes first, and the file cannot take its place.
  archive_ = CraftedTree({{0, "bin"}}, {{0, "BIN"}});
  EXPECT_EQ(ExtractArchive(), 0);
  EXPECT_EQ(failure_.step, LaunchStep::kWrite);
  EXPECT_STREQ(failure_.name, L"BIN");
  // Two files whose names differ in case only: the first is held, the second cannot replace it.
  archive_ = CraftedTree({}, {{0, "a.txt"}, {0, "A.TXT"}});
  EXPECT_EQ(ExtractArchive(), 0);
  EXPECT_EQ(failure_.step, LaunchStep::kWrite);
  // The first file is held sharing reading only, so creating the second for writing is refused as
  // a sharing violation.
  EXPECT_EQ(failure_.error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
}

TEST_F(TreeExtraction, DamagedDataNamesItsFileAndLeavesNoCutFile) {
  Workers workers(1);
  archive_ = WriteTreeArchive(
      std::vector<TreeFileIn>{{"a/first.txt", {'1'}, std::nullopt}, {"b/second.bin", sample_data::Mixed(40000), std::nullopt}},
      {}, workers);
  archive_[archive_.size() - 40] ^= 0x40;  // inside the run's last entry: its checkword fails
  EXPECT_EQ(ExtractArchive(), 0);
  // The data fails to decode, so the failure is damage rather than a write error, and the file
  // being written is discarded rather than left cut.
  EXPECT_EQ(failure_.step, LaunchStep::kDamaged);
  EXPECT_EQ(failure_.error, kPayloadDamaged);
  EXPECT_STREQ(failure_.name, L"a\\first.txt") << "the file whose bytes the damaged entry holds";
  EXPECT_FALSE(Exists(In("a/first.txt"))) << "no cut file";
}

TEST_F(TreeExtraction, AnElevatedRunLabelsEveryFolderAndStopsAtAFileItCannotDelete) {
  // An elevated run whose labels are counted rather than applied.
  g_folderGuard = {Elevated, CountingSetSecurityInfo};
  g_labelsSet = g_labelsTaken = 0;
  WrittenFiles written(PayloadArchive{nullptr, 0});
  ASSERT_EQ(Extract(Product(), {"empty"}, nullptr, 0, &written), 1) << failure_.error;
  // tmp_kel, bin, bin\plugins, Łódź, 日本, 日本\Łódź, empty, and the three deep ones.
  EXPECT_EQ(g_labelsSet, 10);
  written.LetGo();
  EXPECT_EQ(g_labelsTaken, 10) << "every label given back";

  // A file no run wrote, opened by another handle that shares reading only, so deleting it fails.
  const std::wstring stuck = In("bin/plugins/old.dll");
  Write(stuck, "held by another program");
  HANDLE held = CreateFileW(Long(stuck).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The first run's holds were let go, so the same folders can be taken again; every folder is
  // made before any file, so the stuck file stops the run before p.dll is written.
  EXPECT_EQ(Extract(Product()), 0);
  CloseHandle(held);
  EXPECT_EQ(failure_.step, LaunchStep::kCleanUp);
  EXPECT_STREQ(failure_.name, L"bin\\plugins\\old.dll");
  EXPECT_FALSE(Exists(In("bin/plugins/p.dll"))) << "nothing written beside it";
}

TEST_F(TreeExtraction, AWaitingLauncherRemovesWhatItWroteAndTheFoldersItMade) {
  // bin exists before the run, so it counts as found; bin\plugins and the deep folders are made by
  // the run.
  wide_files::MakeFolders(scratch_.widePath(), {L"tmp_kel", L"bin"});
  Workers workers(1);
  archive_ = WriteTreeArchive(Product(), {}, workers);
  WrittenFiles written(PayloadArchive{archive_.data(), static_cast<int32_t>(archive_.size())});
  ASSERT_EQ(ExtractArchive(nullptr, 0, &written), 1);
  written.LetGo();
  // RemoveFrom deletes each written file by its tree path, then the folders the run made, deepest
  // first; 0 means no file was left.
  EXPECT_EQ(written.RemoveFrom(folderPath_), 0);
  for (const TreeFileIn& file : Product()) EXPECT_FALSE(Exists(In(file.path))) << file.path;
  EXPECT_FALSE(Exists(In("bin/plugins"))) << "a folder it made";
  EXPECT_TRUE(Exists(In("bin"))) << "a folder it found stays";
  EXPECT_FALSE(Exists(In(kDeep)));
}

TEST_F(TreeExtraction, UnpackingIntoAnAdministratorsFolder) {
  // target already holds bin with an older app.dll and a file of the administrator's.
  const std::wstring target = wide_files::MakeFolders(scratch_.widePath(), {L"deploy"});
  wide_files::MakeFolders(target, {L"bin"});
  Write(target + L"\\bin\\app.dll", "an older copy");
  Write(target + L"\\bin\\mine.txt", "the administrator's");
  Workers workers(1);
  archive_ = WriteTreeArchive(Product(), {}, workers);
  // With an unpack folder the files go into target and its folders are not emptied, so mine.txt
  // survives while app.dll is overwritten.
  ASSERT_EQ(ExtractArchive(nullptr, 0, nullptr, target.c_str()), 1) << failure_.error;
  for (const TreeFileIn& file : Product()) {
    std::wstring path = Wide(file.path);
    for (wchar_t& c : path)
      if (c == L'/') c = L'\\';
    EXPECT_EQ(Read(target + L"\\" + path), file.data) << file.path;
  }
  EXPECT_EQ(Read(target + L"\\bin\\mine.txt"), Text("the administrator's"));
  EXPECT_FALSE(Exists(Folder())) << "nothing in tmp_kel";

  // A file of the administrator's where the payload has a folder stays, and the unpacking says so.
  RemoveLongTree(target);
  wide_files::MakeFolders(target, {});
  // In tmp_kel such a file is removed; here it stays, and the folder step fails with
  // ERROR_DIRECTORY.
  Write(target + L"\\bin", "the administrator's file");
  EXPECT_EQ(ExtractArchive(nullptr, 0, nullptr, target.c_str()), 0);
  EXPECT_EQ(failure_.step, LaunchStep::kFolder);
  EXPECT_EQ(failure_.error, static_cast<uint32_t>(ERROR_DIRECTORY));
  EXPECT_EQ(Read(target + L"\\bin"), Text("the administrator's file"));
}

}  // namespace
