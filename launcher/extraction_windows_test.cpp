// The extraction on the real Windows file services, each test in a temporary folder of its own.
#include "launcher/extraction.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/testing/archive_builder.h"
#include "encoder/archive_writer.h"
#include "encoder/testing/sample_data.h"
#include "encoder/tree_writer.h"
#include "encoder/workers.h"
#include "launcher/file_writing.h"
#include "launcher/folder_guard.h"
#include "support/testing/scratch_folder_windows.h"
#include "support/testing/small_volume_windows.h"
#include "support/testing/wide_files_windows.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two values for g_folderGuard.isElevated. With NotElevated, ExtractPayload neither keeps the
// folder to the run nor fails on a file the clean-up could not delete; with Elevated it does both.
bool NotElevated() { return false; }
bool Elevated() { return true; }

// The labels that an elevated run sets on its folder, as the recording seam saw them, and whether the
// file an earlier run left was still there at that moment. Wine accepts labels but neither stores nor
// enforces them, so they are read here, as the launcher hands them to Windows.
struct LabelCall {
  // The SECURITY_INFORMATION flags of the call; the elevated tests expect
  // LABEL_SECURITY_INFORMATION and nothing else.
  SECURITY_INFORMATION what;
  // A copy of the SACL's bytes, AclSize of them, or none for a null SACL, so the test can read the
  // label after the call has returned.
  std::vector<uint8_t> acl;
  bool leftoverThere;
};
// One element per call to the seam, in call order; ElevatedExtraction clears it before each test.
std::vector<LabelCall> g_labels;
// The earlier run's file whose presence is checked at each labelling call, so a test can tell the
// label came before the clean-up.
std::wstring g_leftover;
// Nonzero makes the seam return this error without setting any label, so a test can play a folder
// that cannot be labelled.
DWORD g_labelError = 0;

// Records each call, then forwards it to the real SetSecurityInfo unless g_labelError asks for a
// failure.
DWORD WINAPI RecordingSetSecurityInfo(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner,
                                      PSID group, PACL dacl, PACL sacl) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(sacl);
  g_labels.push_back({what, std::vector<uint8_t>(bytes, bytes + (sacl ? sacl->AclSize : 0)),
                      GetFileAttributesW(g_leftover.c_str()) != INVALID_FILE_ATTRIBUTES});
  if (g_labelError) return g_labelError;
  return SetSecurityInfo(object, type, what, owner, group, dacl, sacl);
}

// Another program that changes a file in the moment between its writing and its holding, played in the
// call that opens it again.
enum class Meddling { kNone, kOtherBytes, kLonger, kSameBytes, kDeleted, kHeldForWriting };
// Which change MeddlingOpen makes. g_meddled is matched exactly against the name the extraction
// opens, which is the bare file name.
Meddling g_meddling = Meddling::kNone;
std::wstring g_meddled;
// The meddler's handle for kHeldForWriting, left open through the extraction's reopen; each case
// closes it and resets it to INVALID_HANDLE_VALUE.
HANDLE g_meddlersHandle = INVALID_HANDLE_VALUE;

HANDLE WINAPI MeddlingOpen(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                           DWORD flags, HANDLE model) {
  // Only the watched name is changed; every other open goes straight to CreateFileW.
  if (g_meddled == name) {
    std::vector<uint8_t> bytes = wide_files::ReadBytes(name);
    // One bit of the middle byte is flipped: for 100000 bytes, byte 50000. The size stays the
    // same, so only a content check catches it.
    if (g_meddling == Meddling::kOtherBytes) bytes[bytes.size() / 2] ^= 1;
    // One zero byte is added, so the file is one byte longer than the entry.
    if (g_meddling == Meddling::kLonger) bytes.push_back(0);
    // The file is gone, so the extraction's reopen finds nothing and the test expects
    // ERROR_FILE_NOT_FOUND.
    if (g_meddling == Meddling::kDeleted) {
      DeleteFileW(name);
    } else {
      // All other kinds rewrite the file in full with CREATE_ALWAYS; kSameBytes writes back
      // exactly what was read, which the test expects the extraction to accept.
      HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
      DWORD written = 0;
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      // A handle still open for writing makes the extraction's reopen fail; the test expects
      // ERROR_SHARING_VIOLATION.
      if (g_meddling == Meddling::kHeldForWriting) {
        g_meddlersHandle = file;
      } else {
        CloseHandle(file);
      }
    }
  }
  // The extraction's own open, with its own access, sharing and flags, comes only after the
  // meddling.
  return CreateFileW(name, access, share, security, disposition, flags, model);
}

// Each write of a file's bytes as the recording seam saw it: where its bytes were, how many, and the
// progress at that moment.
struct WriteSeen {
  // Where the bytes of the write were. The progress test compares it with the archive's buffer to
  // learn whether data went out from the payload itself or from a copy.
  const uint8_t* bytes;
  DWORD count;
  // The progress read before the write, so it reflects only the bytes before this piece.
  uint32_t permille;
};
std::vector<WriteSeen> g_writes;
// Must point at the test's ExtractionProgress before RecordingWrite runs, since it is read on
// every call.
const ExtractionProgress* g_progress = nullptr;

// The seam put into g_writeFile: it records each write, then makes the real WriteFile call.
BOOL WINAPI RecordingWrite(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  g_writes.push_back({static_cast<const uint8_t*>(bytes), count, g_progress->permille.load()});
  return WriteFile(file, bytes, count, written, overlapped);
}

// Wine runs every program elevated: the extraction's tests choose, and start as a user's launcher.
class Extraction : public ::testing::Test {
 protected:
  // Each test gets a scratch folder named after itself. Every test starts as a user's run;
  // ElevatedExtraction replaces the guard in its own constructor.
  Extraction() : scratch_(::testing::UnitTest::GetInstance()->current_test_info()->name(), true) {
    g_folderGuard.isElevated = NotElevated;
  }
  // Restores every seam, so that a later test in the same process makes the real calls.
  ~Extraction() override {
    g_folderGuard = saved_;
    g_openWrittenFile = CreateFileW;
    g_writeFile = WriteFile;
  }

  // The tests expect folderPath to equal this path, so the scratch folder serves as the temporary
  // path.
  std::string Folder() const { return scratch_ / "tmp_kel"; }
  std::string InFolder(const std::string& name) const { return Folder() + "\\" + name; }

  // Mode 3 unless a test chooses another.
  int Extract(const std::vector<PackedFile>& files, uint32_t mode = 3) {
    archive_ = WriteArchive(files, mode);
    return ExtractArchive();
  }
  // Clears folderPath_ and failure_ first, so a test that extracts several times reads only the
  // last outcome. With written null, ExtractPayload holds the files itself and lets them go as it
  // returns.
  int ExtractArchive(StartableFile* startable = nullptr, int startableCount = 0, WrittenFiles* written = nullptr) {
    folderPath_[0] = 0;
    failure_ = LaunchFailure{};
    return ExtractPayload(folderPath_, 256, view(), {startable, startableCount, &failure_, written});
  }
  // The view points into archive_, which must not change or be freed while an extraction reads it.
  PayloadArchive view() const { return {archive_.data(), static_cast<int32_t>(archive_.size())}; }

  // The text is the content that the held-file test later expects to find unchanged.
  static void Touch(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    std::ofstream(path) << "left by an earlier run";
    SetFileAttributesA(path.c_str(), attributes);
  }
  static bool Exists(const std::string& path) { return wide_files::Exists(ScratchFolder::Wide(path)); }
  static bool Exists(const std::wstring& path) { return wide_files::Exists(path); }
  static Bytes Read(const std::string& path) { return wide_files::ReadBytes(ScratchFolder::Wide(path)); }
  static Bytes Read(const std::wstring& path) { return wide_files::ReadBytes(path); }
  static uint64_t LastWrite(const std::string& path) { return wide_files::LastWrite(ScratchFolder::Wide(path)); }
  static uint64_t LastWrite(const std::wstring& path) { return wide_files::LastWrite(path); }
  static std::wstring CurrentFolder() {
    wchar_t current[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, current);
    return current;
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

  // Copied at construction, before the constructor body sets NotElevated, so the destructor
  // restores the guard as it was.
  const FolderGuard saved_ = g_folderGuard;
  ScratchFolder scratch_;
  Bytes archive_;
  // 256 characters, the size the launcher gives.
  wchar_t folderPath_[256];
  LaunchFailure failure_;
};

// Covers an empty file and several file times; each file must read back byte for byte with the
// time its entry gives.
TEST_F(Extraction, CreatesTheFolderAndWritesEveryEntry) {
  const std::vector<PackedFile> files = {
      {"setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'D', 'r', 'a', 'v', 'i', 'x'}, 133100000000000000ull},
      {"install.exe", sample_data::BinaryLike(300000), 130000000000000000ull},
      {"notes.txt", sample_data::EnglishLikeText(50000), 0x01D0000000000000ull},
      {"empty.dat", {}, 129000000000000000ull},
  };
  // The folder does not exist beforehand, so the extraction must make it.
  ASSERT_FALSE(Exists(Folder()));
  ASSERT_EQ(Extract(files), 1);
  EXPECT_FALSE(failure_.Failed());
  EXPECT_EQ(std::wstring(folderPath_), ScratchFolder::Wide(Folder()))
      << "the temporary path and tmp_kel, without a final backslash";
  EXPECT_EQ(CurrentFolder(), ScratchFolder::Wide(Folder())) << "the folder becomes the current folder";
  for (const PackedFile& file : files) {
    EXPECT_EQ(Read(InFolder(file.name)), file.data) << file.name;
    EXPECT_EQ(LastWrite(InFolder(file.name)), *file.lastWrite) << file.name;
  }
}

// Every mode from 0 to kHighestMode writes the same data; an entry without a time keeps the moment
// of its writing.
TEST_F(Extraction, EveryModeAndAFileWithoutTime) {
  for (uint32_t mode = 0; mode <= kHighestMode; ++mode) {
    ASSERT_EQ(Extract({{"a.txt", sample_data::Mixed(20000), std::nullopt}}, mode), 1);
    EXPECT_EQ(Read(InFolder("a.txt")), sample_data::Mixed(20000)) << "mode " << mode;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts 100-nanosecond steps, so 3600 times 10^7 of them is one hour.
    const uint64_t age = ((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) - LastWrite(InFolder("a.txt"));
    EXPECT_LT(age, 3600ull * 10000000) << "without time keys the file keeps the time of its writing";
  }
}

TEST_F(Extraction, ALargeFileMovesTheProgressPieceByPieceInEveryFormat) {
  // Three pieces and a bit: the bar must pass through the values between while the file is written, not
  // jump once it is.
  const Bytes data = sample_data::RunsOf(3 * kWritePiece + 5000);
  // Not a mode: this value makes the loop write the tree format.
  constexpr uint32_t kTree = 20;
  g_writeFile = RecordingWrite;
  for (const uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u, 7u, kTree}) {
    Workers workers(1);
    archive_ = mode == kTree ? WriteTreeArchive(std::vector<TreeFileIn>{{"big.bin", data, std::nullopt}}, {}, workers)
                             : WriteArchive(std::vector<PackedFile>{{"big.bin", data, std::nullopt}}, mode);
    ExtractionProgress progress;
    g_progress = &progress;
    g_writes.clear();
    // The fifth note is the progress; the written files are left to ExtractPayload.
    ASSERT_EQ(ExtractPayload(folderPath_, 256, view(), {nullptr, 0, &failure_, nullptr, &progress}), 1) << mode;
    EXPECT_EQ(Read(InFolder("big.bin")), data) << mode;
    EXPECT_EQ(progress.permille.load(), ExtractionProgress::kWhole) << mode;
    // A tree's index counts as written before its files.
    ASSERT_GE(progress.total, data.size()) << mode;
    // The first write expects the share of what came before it: 0 for a flat payload, the index
    // bytes for a tree.
    uint64_t before = progress.total - data.size();
    int moves = 0;
    for (size_t i = 0; i < g_writes.size(); ++i) {
      EXPECT_LE(g_writes[i].count, static_cast<DWORD>(kWritePiece)) << mode;
      // For example, with a total of 4000 and 1000 bytes before a write, the bar must read 1000 *
      // 1000 / 4000 = 250 at that write.
      EXPECT_EQ(g_writes[i].permille, before * ExtractionProgress::kWhole / progress.total) << "the bytes before it";
      before += g_writes[i].count;
      if (i > 0 && g_writes[i].permille != g_writes[i - 1].permille) ++moves;
    }
    // The writes add up to the total exactly: no byte is missed or counted twice.
    EXPECT_EQ(before, progress.total) << mode;
    EXPECT_GE(moves, 3) << "mode " << mode << ": the progress moves while the file is written";
    // Buffer addresses are checked for modes 0 and 1 only.
    if (mode > 1) continue;
    // Stored data goes out from the payload itself, or complemented in a buffer of a piece: never through
    // a block of the whole file.
    const auto [lowest, highest] = std::minmax_element(
        g_writes.begin(), g_writes.end(), [](const WriteSeen& a, const WriteSeen& b) { return a.bytes < b.bytes; });
    const uint8_t* const end = highest->bytes + highest->count;
    // In mode 0 every write's bytes lie inside the archive buffer, so the data went out without a
    // copy.
    if (mode == 0) {
      EXPECT_GE(lowest->bytes, archive_.data());
      EXPECT_LE(end, archive_.data() + archive_.size());
    } else {
      // Otherwise every write falls within one span of kWritePiece bytes, a single piece-sized
      // buffer, not a block of the whole file.
      EXPECT_LE(end - lowest->bytes, kWritePiece);
    }
  }
}

TEST_F(Extraction, CleanUpDeletesWhatAnEarlierRunLeft) {
  CreateDirectoryA(Folder().c_str(), nullptr);
  // Together with the four files below, 49 files the clean-up deletes: passes of 20, 20 and 9,
  // then an empty pass ends it.
  for (int i = 0; i < 45; ++i) Touch(InFolder("old" + std::to_string(i) + ".tmp"));
  Touch(InFolder("readonly.txt"), FILE_ATTRIBUTE_READONLY);
  Touch(InFolder("hidden.txt"), FILE_ATTRIBUTE_HIDDEN);
  Touch(InFolder("system.txt"), FILE_ATTRIBUTE_SYSTEM);
  Touch(InFolder("install.exe"));
  Touch(InFolder(".keep"));
  CreateDirectoryA(InFolder("sub").c_str(), nullptr);
  Touch(InFolder("sub\\inner.txt"));

  ASSERT_EQ(Extract({{"install.exe", {'M', 'Z'}, std::nullopt}}), 1);
  // The read-only, hidden and system files are gone as well, as the clean-up makes them normal
  // before deleting.
  EXPECT_EQ(Enumerated(), std::vector<std::string>{"install.exe"});
  EXPECT_EQ(Read(InFolder("install.exe")), (Bytes{'M', 'Z'})) << "an old file of an entry's name is replaced";
  EXPECT_TRUE(Exists(InFolder(".keep"))) << "names beginning with a dot are left";
  EXPECT_TRUE(Exists(InFolder("sub\\inner.txt"))) << "subfolders and their files are left";
}

// The held file fails in every pass that finds it. Once the other files are gone, a pass finds it
// alone: 1 file, at least 1 failure, and the clean-up ends.
TEST_F(Extraction, AFileHeldOpenEndsTheCleanUpOnceItIsAlone) {
  CreateDirectoryA(Folder().c_str(), nullptr);
  for (int i = 0; i < 45; ++i) Touch(InFolder("old" + std::to_string(i) + ".tmp"));
  // Held without delete sharing, as another program would hold it.
  HANDLE held = CreateFileA(InFolder("old7.tmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // A user's run goes on past a file it could not delete.
  ASSERT_EQ(Extract({{"new.txt", {'n'}, std::nullopt}}), 1);
  CloseHandle(held);
  // The held old file and the new one.
  EXPECT_EQ(Enumerated().size(), 2u);
  EXPECT_TRUE(Exists(InFolder("old7.tmp")));
  EXPECT_TRUE(Exists(InFolder("new.txt"))) << "the payload is written all the same";
}

// Three startable names: one matched only without case, one absent, and one matched by two
// entries.
TEST_F(Extraction, ItTellsWhichProgramsThisRunWroteWhole) {
  StartableFile startable[3];
  startable[0].name = "install.exe";
  startable[1].name = "absent.exe";
  startable[2].name = "AutoInst_x.exe";
  archive_ = WriteArchive(std::vector<PackedFile>{{"INSTALL.EXE", {'M', 'Z'}, std::nullopt},
                                                  {"AutoInst_x.exe", {'M', 'Z'}, std::nullopt},
                                                  {"autoinst_X.EXE", {'M', 'Z', '2'}, std::nullopt}},
                          3);
  ASSERT_EQ(ExtractArchive(startable, 3), 1);
  // INSTALL.EXE matches install.exe when letters are compared without case.
  EXPECT_TRUE(startable[0].written) << "Windows names ignore case";
  EXPECT_FALSE(startable[1].written);
  // A name with no entry keeps the ERROR_FILE_NOT_FOUND that ExtractPayload sets before writing.
  EXPECT_EQ(startable[1].error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)) << "no such entry";
  EXPECT_TRUE(startable[2].written);
  // Both AutoInst_ entries match; the second is written later, so its bytes are the file and its
  // result is the one noted.
  EXPECT_EQ(Read(InFolder("AutoInst_x.exe")), (Bytes{'M', 'Z', '2'})) << "the last entry of a name is the file";
}

TEST_F(Extraction, AFileThatCannotBeReplacedStopsTheWriting) {
  // An old program held by another process without delete or write sharing: the clean-up cannot remove
  // it and the new one cannot be written over it.
  CreateDirectoryA(Folder().c_str(), nullptr);
  Touch(InFolder("held.exe"));
  HANDLE held = CreateFileA(InFolder("held.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  StartableFile startable[1];
  startable[0].name = "held.exe";
  archive_ = WriteArchive(std::vector<PackedFile>{{"before.txt", {'b'}, std::nullopt},
                                                  {"Held.exe", {'M', 'Z'}, std::nullopt},
                                                  {"after.txt", {'a'}, std::nullopt}},
                          3);
  EXPECT_EQ(ExtractArchive(startable, 1), 0);
  CloseHandle(held);
  EXPECT_EQ(failure_.step, LaunchStep::kWrite);
  EXPECT_EQ(failure_.error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  // The failure names the entry as the payload spells it, not as the file on disk is spelled.
  EXPECT_STREQ(failure_.name, L"Held.exe");
  EXPECT_EQ(std::wstring(failure_.folder), ScratchFolder::Wide(Folder()));
  EXPECT_FALSE(startable[0].written);
  EXPECT_EQ(startable[0].error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  const std::string old = "left by an earlier run";
  EXPECT_EQ(Read(InFolder("held.exe")), Bytes(old.begin(), old.end())) << "the old file is left as it was";
  EXPECT_TRUE(Exists(InFolder("before.txt")));
  // before.txt came before the failing entry and stays; after.txt is never written.
  EXPECT_FALSE(Exists(InFolder("after.txt"))) << "the product is incomplete: nothing more is written";
}

TEST_F(Extraction, AFullDiskLeavesNoCutFile) {
  SmallVolumeFolder volume(::testing::UnitTest::GetInstance()->current_test_info()->name());
  ASSERT_TRUE(volume.ready) << volume.problem;
  // Points the temporary path at the small volume, so tmp_kel is made there.
  wide_files::PointTemporaryPathAt(volume.path);
  const Bytes program = sample_data::RandomBytes(100000);
  // The program fits; two million zeros do not, so the writing fails at data.bin.
  ASSERT_EQ(Extract({{"install.exe", program, std::nullopt},
                     {"data.bin", sample_data::Zeros(2000000), std::nullopt},
                     {"after.txt", {'a'}, std::nullopt}}),
            0);
  const std::wstring folder = volume.path + L"\\tmp_kel";
  EXPECT_EQ(failure_.step, LaunchStep::kWrite);
  EXPECT_EQ(failure_.error, static_cast<uint32_t>(ERROR_DISK_FULL));
  EXPECT_STREQ(failure_.name, L"data.bin");
  EXPECT_EQ(std::wstring(failure_.folder), folder);
  EXPECT_FALSE(Exists(folder + L"\\data.bin")) << "what was written of it is gone";
  EXPECT_FALSE(Exists(folder + L"\\after.txt"));
  EXPECT_EQ(Read(folder + L"\\install.exe"), program) << "a file written whole stays";
}

// The entry's stored bytes are far fewer than its decodedSize, so WriteEntry takes the block path.
// The size check then returns ERROR_NOT_ENOUGH_MEMORY before anything is allocated, because
// INT32_MAX - 5 > INT32_MAX - 10.
TEST_F(Extraction, AnEntryWhoseBufferCannotBeHadStopsTheWriting) {
  using namespace testing_archive;
  // A block that declares more data than any buffer can hold.
  TestEntry huge = PlainEntry("huge.bin", "");
  huge.stored = BlockBytes(0, {}, {'x'});
  huge.mode = 2;
  huge.decodedSize = INT32_MAX - 5;
  archive_ = ArchiveBytes({PlainEntry("one.txt", "1"), huge, PlainEntry("two.txt", "2")});
  EXPECT_EQ(ExtractArchive(), 0);
  EXPECT_EQ(failure_.step, LaunchStep::kWrite);
  EXPECT_EQ(failure_.error, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_STREQ(failure_.name, L"huge.bin");
  EXPECT_TRUE(Exists(InFolder("one.txt")));
  EXPECT_FALSE(Exists(InFolder("huge.bin")));
  EXPECT_FALSE(Exists(InFolder("two.txt")));
}

TEST_F(Extraction, AUserFolderOutsideCodePage1252) {
  // A temporary folder whose path has characters outside code page 1252, with a file from an
  // earlier run inside it.
  const std::wstring temporary = wide_files::ForeignUsersTemporaryFolder(scratch_.widePath());
  const std::wstring folder = temporary + L"\\tmp_kel";
  CreateDirectoryW(folder.c_str(), nullptr);
  CloseHandle(CreateFileW((folder + L"\\\u03A9ld.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  wide_files::PointTemporaryPathAt(temporary);
  struct Expected {
    PackedFile file;
    std::wstring name;
  } const expected[] = {
      {{"install.exe", sample_data::BinaryLike(30000), 130000000000000000ull}, L"install.exe"},
      {{"donn\xE9" "es \x80.txt", sample_data::EnglishLikeText(5000), 131000000000000000ull}, L"donn\u00E9" L"es \u20AC.txt"},
  };
  std::vector<PackedFile> files;
  for (const Expected& e : expected) files.push_back(e.file);
  ASSERT_EQ(Extract(files), 1) << failure_.error;
  EXPECT_EQ(std::wstring(folderPath_), folder);
  EXPECT_EQ(CurrentFolder(), folder);
  // The clean-up works on wide paths, so it deletes a file whose name no 1252 byte can spell.
  EXPECT_FALSE(Exists(folder + L"\\\u03A9ld.tmp")) << "the clean-up deletes what an earlier run left";
  for (const Expected& e : expected) {
    EXPECT_EQ(Read(folder + L"\\" + e.name), e.file.data) << e.file.name;
    EXPECT_EQ(LastWrite(folder + L"\\" + e.name), *e.file.lastWrite) << e.file.name;
  }
}

TEST_F(Extraction, WhatThisRunWroteCanBeRemovedAndNothingElse) {
  CreateDirectoryA(Folder().c_str(), nullptr);
  Touch(InFolder("held.txt"));
  HANDLE heldOld = CreateFileA(InFolder("held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  // Entry indexes 0 to 4. The entry at 1 has a path; the entries at 2 and 3 are one file, as names
  // are compared without case.
  archive_ = WriteArchive(std::vector<PackedFile>{{"a.txt", {'a'}, std::nullopt},
                                                  {"..\\outside.txt", {'o'}, std::nullopt},
                                                  {"b.txt", {'b'}, std::nullopt},
                                                  {"B.TXT", {'B'}, std::nullopt},
                                                  {"busy.txt", {'c'}, std::nullopt}},
                          3);
  WrittenFiles written(view());
  ASSERT_EQ(ExtractArchive(nullptr, 0, &written), 1);
  CloseHandle(heldOld);
  // Both entries of one file name are noted, by their own indexes.
  EXPECT_TRUE(written.Has(0) && written.Has(2) && written.Has(3) && written.Has(4));
  EXPECT_FALSE(written.Has(1)) << "a name with a path is not written";
  written.LetGo();
  Touch(InFolder("setup.log"));  // a setup program's own file
  HANDLE busy = CreateFileA(InFolder("busy.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  // After LetGo, RemoveFrom deletes only what this run wrote. busy.txt is open without delete
  // sharing, so it is left instead of waited for.
  EXPECT_EQ(written.RemoveFrom(folderPath_), 1) << "the file still held is left, not waited for";
  CloseHandle(busy);
  std::vector<std::string> left = Enumerated();
  std::sort(left.begin(), left.end());
  // held.txt was left by an earlier run and held through the clean-up; setup.log was made after
  // the extraction. Neither belongs to this run.
  EXPECT_EQ(left, (std::vector<std::string>{"busy.txt", "held.txt", "setup.log"}));
}

TEST_F(Extraction, TwentyStuckFilesEndTheCleanUpInTheSecondPass) {
  CreateDirectoryA(Folder().c_str(), nullptr);
  // 30 files; the first 20 in enumeration order are held.
  for (int i = 0; i < 30; ++i) Touch(InFolder("old" + std::to_string(i) + ".tmp"));
  const std::vector<std::string> order = Enumerated();
  ASSERT_EQ(order.size(), 30u);
  std::vector<HANDLE> held;
  for (int i = 0; i < 20; ++i)
    held.push_back(CreateFileA(InFolder(order[i]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr));
  // Pass one finds the 20 held files and fails on all 20. Pass two finds the same 20 first, and 20
  // failures is at least 20 found, so it ends with the other 10 never reached.
  ASSERT_EQ(Extract({{"new.txt", {'n'}, std::nullopt}}), 1);
  for (HANDLE handle : held) CloseHandle(handle);
  // The 30 old files and new.txt.
  EXPECT_EQ(Enumerated().size(), 31u) << "the files after the first 20 in that order stay in place";
}

// Each of the middle five names holds a path, a drive, a parent folder or nothing. They are
// skipped, not failed, so the extraction still returns 1.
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
  // A damaged entry ends the walk the way the end of the payload does, so the result is still 1,
  // with one.txt alone written.
  ASSERT_EQ(ExtractArchive(), 1);
  EXPECT_EQ(Enumerated(), std::vector<std::string>{"one.txt"});
}

// In a run, an entry followed by a damaged one is the run's last, as one followed by an entry of another
// mode is: its chunks end without the run's end marker, so it is not written, and the launch fails as for
// any run that does not decode, instead of going on with a file missing.
TEST_F(Extraction, ARunEndsBeforeADamagedEntry) {
  const std::vector<PackedFile> files = {
      {"one.txt", {'1'}, std::nullopt}, {"three.txt", {'3'}, std::nullopt}, {"two.txt", {'2'}, std::nullopt}};
  // Mode 7 writes the entries as one run.
  archive_ = WriteArchive(files, 7);
  archive_.back() ^= 0x40;  // inside two.txt, the run's last entry: its checkword fails
  // two.txt does not decode, so the run's writing fails with kDamaged. Only the first entry's file
  // remains.
  ASSERT_EQ(ExtractArchive(), 0);
  EXPECT_EQ(failure_.step, LaunchStep::kDamaged);
  EXPECT_EQ(failure_.error, kPayloadDamaged);
  EXPECT_EQ(Enumerated(), std::vector<std::string>{"one.txt"});
}

TEST_F(Extraction, AFolderThatCannotBeMadeFailsBeforeAnything) {
  CreateDirectoryA(Folder().c_str(), nullptr);
  Touch(InFolder("old.tmp"));
  // GetTempPathW gives this path with a final backslash, 252 characters. Adding tmp_kel makes 259,
  // more than the 256 of folderPath, so FolderPath fails with ERROR_FILENAME_EXCED_RANGE.
  const std::wstring tooLong = scratch_.widePath() + L"\\" + std::wstring(250 - scratch_.path().size(), L'p');
  const std::wstring missing = scratch_.widePath() + L"\\missing";
  struct Case {
    std::wstring temporary;
    uint32_t error;
    std::wstring shown;
  } const cases[] = {
      {tooLong, ERROR_FILENAME_EXCED_RANGE, tooLong + L"\\tmp_kel"},
      {missing, ERROR_PATH_NOT_FOUND, missing + L"\\tmp_kel"},  // one level only: the temporary path must exist
  };
  for (const Case& c : cases) {
    wide_files::PointTemporaryPathAt(c.temporary);
    // The temporary path now points elsewhere, so the real tmp_kel and its old.tmp are not
    // touched.
    EXPECT_EQ(Extract({{"new.txt", {'n'}, std::nullopt}}), 0);
    EXPECT_EQ(failure_.step, LaunchStep::kFolder);
    EXPECT_EQ(failure_.error, c.error);
    EXPECT_EQ(std::wstring(failure_.folder), c.shown);
    EXPECT_TRUE(Exists(InFolder("old.tmp")));
    EXPECT_FALSE(Exists(InFolder("new.txt")));
    // Not even the folder is made.
    EXPECT_FALSE(Exists(c.shown));
  }
}

TEST_F(Extraction, WhatThisRunWroteStaysAsItWasUntilTheRunLetsGo) {
  // Mode 5 writes two files, each held after it is written.
  archive_ = WriteArchive(std::vector<PackedFile>{{"install.exe", sample_data::BinaryLike(30000), std::nullopt},
                                                  {"helper.dll", sample_data::BinaryLike(5000), std::nullopt}},
                          5);
  WrittenFiles written(view());
  ASSERT_EQ(ExtractArchive(nullptr, 0, &written), 1);
  ASSERT_EQ(written.HandleCount(), 2);
  DWORD flags = 0;
  // The held handles are inheritable.
  EXPECT_TRUE(GetHandleInformation(written.Handles()[0], &flags) && (flags & HANDLE_FLAG_INHERIT))
      << "a setup program can inherit it";
  const std::string program = InFolder("install.exe");
  const std::string other = scratch_ / "other.exe";
  Touch(other);
  const auto opens = [](const std::string& path, DWORD access, DWORD share) {
    HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    CloseHandle(file);
    return file != INVALID_HANDLE_VALUE;
  };
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // While held, the program cannot be written, replaced, renamed or deleted, and the folder cannot
  // be moved.
  EXPECT_FALSE(opens(program, GENERIC_WRITE, kShareAll)) << "not changed";
  EXPECT_FALSE(CopyFileA(other.c_str(), program.c_str(), FALSE)) << "not replaced";
  EXPECT_FALSE(MoveFileA(program.c_str(), InFolder("moved.exe").c_str())) << "not renamed";
  EXPECT_FALSE(DeleteFileA(program.c_str())) << "not deleted";
  EXPECT_FALSE(MoveFileA(Folder().c_str(), (scratch_ / "moved").c_str())) << "the folder stays where it is";
  // Opening it for reading and execution with read and delete sharing still works.
  EXPECT_TRUE(opens(program, GENERIC_READ | FILE_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE))
      << "Windows can still start it, and load a DLL";
  EXPECT_EQ(Read(program), sample_data::BinaryLike(30000));

  written.LetGo();
  EXPECT_EQ(written.HandleCount(), 0);
  EXPECT_TRUE(opens(program, GENERIC_WRITE, kShareAll));
  // The process's current folder also holds the folder, so the test leaves it before moving the
  // folder.
  SetCurrentDirectoryA(scratch_.path().c_str());  // a process's current folder is held too
  EXPECT_TRUE(MoveFileA(Folder().c_str(), (scratch_ / "moved").c_str())) << "let go";
}

TEST_F(Extraction, AFileChangedBeforeItIsHeldIsFoundAndNothingAfterItIsWritten) {
  // Every case meddles with install.exe as it is opened again after its writing.
  g_openWrittenFile = MeddlingOpen;
  g_meddled = L"install.exe";
  struct Case {
    Meddling meddling;
    DWORD error;  // 0: the extraction goes through
  } const cases[] = {
      {Meddling::kOtherBytes, kFileChanged},
      {Meddling::kLonger, kFileChanged},
      {Meddling::kDeleted, ERROR_FILE_NOT_FOUND},
      {Meddling::kHeldForWriting, ERROR_SHARING_VIOLATION},
      {Meddling::kSameBytes, 0},  // a copy of what was written is what was written
  };
  for (const Case& c : cases) {
    g_meddling = c.meddling;
    StartableFile startable[1];
    startable[0].name = "install.exe";
    archive_ = WriteArchive(std::vector<PackedFile>{{"install.exe", sample_data::BinaryLike(100000), std::nullopt},
                                                    {"after.txt", {'a'}, std::nullopt}},
                            5);
    // Each case builds a fresh archive, and ExtractArchive clears the previous failure.
    const int extracted = ExtractArchive(startable, 1);
    CloseHandle(g_meddlersHandle);
    g_meddlersHandle = INVALID_HANDLE_VALUE;
    EXPECT_EQ(extracted, c.error ? 0 : 1) << static_cast<int>(c.meddling);
    // The startable note follows the read-back: written only when the file held exactly the
    // entry's data.
    EXPECT_EQ(startable[0].written, c.error == 0);
    if (c.error) {
      // Every meddling that is caught is reported as kChanged, whatever the error.
      EXPECT_EQ(failure_.step, LaunchStep::kChanged);
      EXPECT_EQ(failure_.error, c.error);
      EXPECT_STREQ(failure_.name, L"install.exe");
      EXPECT_EQ(startable[0].error, c.error);
      EXPECT_FALSE(Exists(InFolder("after.txt"))) << "the product is incomplete: nothing more is written";
    }
  }
}

// Runs as an elevated launcher, with the labelling seam recording, and leaves old.dll in tmp_kel
// before each test.
class ElevatedExtraction : public Extraction {
 protected:
  ElevatedExtraction() {
    g_folderGuard = {Elevated, RecordingSetSecurityInfo};
    g_labels.clear();
    g_labelError = 0;
    g_leftover = ScratchFolder::Wide(InFolder("old.dll"));
    CreateDirectoryA(Folder().c_str(), nullptr);
    Touch(InFolder("old.dll"));
  }

  // The string form of the SID in the list's only ACE, with that ACE's header put into *header.
  // The result is empty when the list does not hold exactly one ACE or the SID cannot be
  // converted.
  static std::wstring SidOfOnlyAce(const std::vector<uint8_t>& acl, ACE_HEADER** header) {
    auto* list = reinterpret_cast<ACL*>(const_cast<uint8_t*>(acl.data()));
    void* ace = nullptr;
    if (list->AceCount != 1 || !GetAce(list, 0, &ace)) return L"";
    *header = static_cast<ACE_HEADER*>(ace);
    auto* label = static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace);
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(&label->SidStart, &text)) return L"";
    const std::wstring sid = text;
    LocalFree(text);
    return sid;
  }
};

TEST_F(ElevatedExtraction, KeepsItsFolderToItselfFromBeforeTheCleanUpUntilItLetsGo) {
  archive_ = WriteArchive(std::vector<PackedFile>{{"install.exe", {'M', 'Z'}, std::nullopt}}, 5);
  WrittenFiles written(view());
  ASSERT_EQ(ExtractArchive(nullptr, 0, &written), 1);
  EXPECT_FALSE(Exists(InFolder("old.dll")));
  EXPECT_TRUE(written.FolderKept());
  // One labelling call, made when the folder is taken.
  ASSERT_EQ(g_labels.size(), 1u);
  EXPECT_EQ(g_labels[0].what, static_cast<SECURITY_INFORMATION>(LABEL_SECURITY_INFORMATION));
  // old.dll was still there at that call, so the label came before the clean-up.
  EXPECT_TRUE(g_labels[0].leftoverThere) << "labelled before anything is deleted or written";
  ACE_HEADER* ace = nullptr;
  EXPECT_EQ(SidOfOnlyAce(g_labels[0].acl, &ace), L"S-1-16-12288") << "High";
  ASSERT_NE(ace, nullptr);
  EXPECT_EQ(ace->AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
  // The ACE is inherited by the files and folders made inside, and it is marked no-write-up.
  EXPECT_EQ(ace->AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << "and what is made inside";
  EXPECT_EQ(reinterpret_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace)->Mask,
            static_cast<ACCESS_MASK>(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP));

  written.LetGo();
  // LetGo makes a second call, and its list holds no ACE.
  ASSERT_EQ(g_labels.size(), 2u) << "given back";
  EXPECT_EQ(g_labels[1].what, static_cast<SECURITY_INFORMATION>(LABEL_SECURITY_INFORMATION));
  EXPECT_EQ(reinterpret_cast<const ACL*>(g_labels[1].acl.data())->AceCount, 0) << "no label any more";
}

// In an elevated run, a leftover that cannot be deleted stops the extraction at the clean-up,
// before anything is written.
TEST_F(ElevatedExtraction, AFileItCannotDeleteOrALabelItCannotSetStopsIt) {
  archive_ = WriteArchive(std::vector<PackedFile>{{"install.exe", {'M', 'Z'}, std::nullopt}}, 5);
  HANDLE held = CreateFileA(InFolder("old.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ExtractArchive(), 0);
  CloseHandle(held);
  EXPECT_EQ(failure_.step, LaunchStep::kCleanUp);
  EXPECT_EQ(failure_.error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_STREQ(failure_.name, L"old.dll");
  EXPECT_EQ(std::wstring(failure_.folder), ScratchFolder::Wide(Folder()));
  EXPECT_FALSE(Exists(InFolder("install.exe"))) << "nothing is written beside it";

  Touch(InFolder("old.dll"));
  // This time the label fails: taking the folder fails before the clean-up, so old.dll survives.
  g_labelError = ERROR_ACCESS_DENIED;
  EXPECT_EQ(ExtractArchive(), 0);
  EXPECT_EQ(failure_.step, LaunchStep::kFolder);
  EXPECT_EQ(failure_.error, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(Exists(InFolder("old.dll"))) << "nothing is deleted";
  EXPECT_FALSE(Exists(InFolder("install.exe")));
}

}  // namespace
