// The extraction on the real Windows file services, each test in a temporary folder of its own.
#include "launcher/extraction.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "packer/testing/sample_data.h"
#include "support/testing/scratch_folder_windows.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Extraction : public ::testing::Test {
 protected:
  Extraction() : scratch_(::testing::UnitTest::GetInstance()->current_test_info()->name(), true) {}

  std::string Folder() const { return scratch_ / "tmp_kel"; }
  std::string InFolder(const std::string& name) const { return Folder() + "\\" + name; }

  int Extract(const std::vector<PackedFile>& files, uint32_t mode = 3) {
    archive_ = WriteArchive(files, mode);
    return ExtractArchive();
  }
  int ExtractArchive() {
    folderPath_[0] = 0;
    return ExtractPayload(folderPath_, sizeof folderPath_, {archive_.data(), static_cast<int32_t>(archive_.size())});
  }

  static void Touch(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    std::ofstream(path) << "left by an earlier run";
    SetFileAttributesA(path.c_str(), attributes);
  }
  static bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static uint64_t LastWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  }
  // The folder's plain files in the order Windows enumerates them.
  std::vector<std::string> Enumerated() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((Folder() + "\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (found.cFileName[0] != '.' && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
  }

  ScratchFolder scratch_;
  Bytes archive_;
  char folderPath_[256];
};

TEST_F(Extraction, CreatesTheFolderAndWritesEveryEntry) {
  const std::vector<PackedFile> files = {
      {"setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'D', 'r', 'a', 'v', 'i', 'x'}, 133100000000000000ull},
      {"install.exe", sample_data::BinaryLike(300000), 130000000000000000ull},
      {"notes.txt", sample_data::EnglishLikeText(50000), 0x01D0000000000000ull},
      {"empty.dat", {}, 129000000000000000ull},
  };
  ASSERT_FALSE(Exists(Folder()));
  ASSERT_EQ(Extract(files), 1);
  EXPECT_STREQ(folderPath_, Folder().c_str()) << "the temporary path and tmp_kel, without a final backslash";
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  EXPECT_STREQ(current, Folder().c_str()) << "the folder becomes the current folder";
  for (const PackedFile& file : files) {
    EXPECT_EQ(Read(InFolder(file.name)), file.data) << file.name;
    EXPECT_EQ(LastWrite(InFolder(file.name)), *file.lastWrite) << file.name;
  }
}

TEST_F(Extraction, EveryModeAndAFileWithoutTime) {
  for (uint32_t mode = 0; mode <= 3; ++mode) {
    ASSERT_EQ(Extract({{"a.txt", sample_data::Mixed(20000), std::nullopt}}, mode), 1);
    EXPECT_EQ(Read(InFolder("a.txt")), sample_data::Mixed(20000)) << "mode " << mode;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t age = ((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) - LastWrite(InFolder("a.txt"));
    EXPECT_LT(age, 3600ull * 10000000) << "without time keys the file keeps the time of its writing";
  }
}

TEST_F(Extraction, CleanUpDeletesWhatAnEarlierRunLeft) {
  CreateDirectoryA(Folder().c_str(), nullptr);
  for (int i = 0; i < 45; ++i) Touch(InFolder("old" + std::to_string(i) + ".tmp"));
  Touch(InFolder("readonly.txt"), FILE_ATTRIBUTE_READONLY);
  Touch(InFolder("hidden.txt"), FILE_ATTRIBUTE_HIDDEN);
  Touch(InFolder("system.txt"), FILE_ATTRIBUTE_SYSTEM);
  Touch(InFolder("install.exe"));
  Touch(InFolder(".keep"));
  CreateDirectoryA(InFolder("sub").c_str(), nullptr);
  Touch(InFolder("sub\\inner.txt"));

  ASSERT_EQ(Extract({{"install.exe", {'M', 'Z'}, std::nullopt}}), 1);
  EXPECT_EQ(Enumerated(), std::vector<std::string>{"install.exe"});
  EXPECT_EQ(Read(InFolder("install.exe")), (Bytes{'M', 'Z'})) << "an old file of an entry's name is replaced";
  EXPECT_TRUE(Exists(InFolder(".keep"))) << "names beginning with a dot are left";
  EXPECT_TRUE(Exists(InFolder("sub\\inner.txt"))) << "subfolders and their files are left";
}

TEST_F(Extraction, AFileHeldOpenEndsTheCleanUpOnceItIsAlone) {
  CreateDirectoryA(Folder().c_str(), nullptr);
  for (int i = 0; i < 45; ++i) Touch(InFolder("old" + std::to_string(i) + ".tmp"));
  // Held without delete sharing, as another program would hold it.
  HANDLE held = CreateFileA(InFolder("old7.tmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_EQ(Extract({{"new.txt", {'n'}, std::nullopt}}), 1);
  CloseHandle(held);
  EXPECT_EQ(Enumerated().size(), 2u);
  EXPECT_TRUE(Exists(InFolder("old7.tmp")));
  EXPECT_TRUE(Exists(InFolder("new.txt"))) << "the payload is written all the same";
}

TEST_F(Extraction, ItTellsWhichProgramsThisRunWroteWhole) {
  CreateDirectoryA(Folder().c_str(), nullptr);
  Touch(InFolder("held.exe"));
  HANDLE held = CreateFileA(InFolder("held.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  StartableFile startable[4];
  startable[0].name = "install.exe";
  startable[1].name = "held.exe";
  startable[2].name = "absent.exe";
  startable[3].name = "AutoInst_x.exe";
  archive_ = WriteArchive(std::vector<PackedFile>{{"INSTALL.EXE", {'M', 'Z'}, std::nullopt},
                                                  {"Held.exe", {'M', 'Z'}, std::nullopt},
                                                  {"AutoInst_x.exe", {'M', 'Z'}, std::nullopt},
                                                  {"autoinst_X.EXE", {'M', 'Z', '2'}, std::nullopt}},
                          3);
  folderPath_[0] = 0;
  ASSERT_EQ(ExtractPayload(folderPath_, sizeof folderPath_, {archive_.data(), static_cast<int32_t>(archive_.size())},
                           startable, 4),
            1);
  CloseHandle(held);
  EXPECT_TRUE(startable[0].written) << "Windows names ignore case";
  EXPECT_FALSE(startable[1].written) << "an old file that could be neither deleted nor replaced";
  EXPECT_EQ(startable[1].error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(startable[2].written);
  EXPECT_EQ(startable[2].error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)) << "no such entry";
  EXPECT_TRUE(startable[3].written);
  EXPECT_EQ(Read(InFolder("AutoInst_x.exe")), (Bytes{'M', 'Z', '2'})) << "the last entry of a name is the file";
}

TEST_F(Extraction, TwentyStuckFilesEndTheCleanUpInTheSecondPass) {
  CreateDirectoryA(Folder().c_str(), nullptr);
  for (int i = 0; i < 30; ++i) Touch(InFolder("old" + std::to_string(i) + ".tmp"));
  const std::vector<std::string> order = Enumerated();
  ASSERT_EQ(order.size(), 30u);
  std::vector<HANDLE> held;
  for (int i = 0; i < 20; ++i)
    held.push_back(CreateFileA(InFolder(order[i]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr));
  ASSERT_EQ(Extract({{"new.txt", {'n'}, std::nullopt}}), 1);
  for (HANDLE handle : held) CloseHandle(handle);
  EXPECT_EQ(Enumerated().size(), 31u) << "the files after the first 20 in that order stay in place";
}

TEST_F(Extraction, NamesWithAPathAreNotWritten) {
  const std::vector<PackedFile> files = {
      {"before.txt", {'b'}, std::nullopt},
      {"..\\evil.txt", {'e'}, std::nullopt},
      {"..", {'e'}, std::nullopt},
      {"sub/evil.txt", {'e'}, std::nullopt},
      {"C:evil.txt", {'e'}, std::nullopt},
      {"", {'e'}, std::nullopt},
      {"after.txt", {'a'}, std::nullopt},
  };
  ASSERT_EQ(Extract(files), 1);
  EXPECT_TRUE(Exists(InFolder("before.txt")));
  EXPECT_TRUE(Exists(InFolder("after.txt")));
  EXPECT_EQ(Enumerated().size(), 2u);
  EXPECT_FALSE(Exists(scratch_ / "evil.txt"));
  EXPECT_FALSE(Exists(InFolder("sub")));
}

TEST_F(Extraction, ADamagedEntryEndsTheWriting) {
  const std::vector<PackedFile> files = {
      {"one.txt", {'1'}, std::nullopt}, {"two.txt", {'2'}, std::nullopt}, {"three.txt", {'3'}, std::nullopt}};
  archive_ = WriteArchive(files, 3);
  // The last byte of the second entry: its checkword fails.
  const size_t secondEnd = 272 + EntryBytes(files[0], 3).size() + EntryBytes(files[1], 3).size();
  archive_[secondEnd - 1] ^= 0x40;
  ASSERT_EQ(ExtractArchive(), 1);
  EXPECT_EQ(Enumerated(), std::vector<std::string>{"one.txt"});
}

TEST_F(Extraction, ATemporaryPathWithoutRoomForTheFolderFailsBeforeAnything) {
  CreateDirectoryA(Folder().c_str(), nullptr);
  Touch(InFolder("old.tmp"));
  const std::string tooLong = scratch_.path() + "\\" + std::string(250 - scratch_.path().size(), 'p') + "\\";
  SetEnvironmentVariableA("TMP", tooLong.c_str());
  SetEnvironmentVariableA("TEMP", tooLong.c_str());
  EXPECT_EQ(Extract({{"new.txt", {'n'}, std::nullopt}}), 0);
  EXPECT_TRUE(Exists(InFolder("old.tmp")));
  EXPECT_FALSE(Exists(InFolder("new.txt")));
}

}  // namespace
