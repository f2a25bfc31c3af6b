/*
 * Exercises H_FILE and ForEachFile on real files in scratch folders: opening, writing, refused and
 * failing opens, deleting a discarded file, times set from info text, and which folder entries are
 * counted and which are passed.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/for_each_file.h"
#include "support/h_file.h"
#include "support/testing/scratch_folder_windows.h"

namespace {

std::wstring Wide(const std::string& path) { return ScratchFolder::Wide(path); }

// Creates or empties the file and writes text without its terminator; a failed open is a fatal
// failure that returns from this helper.
void Touch(const std::string& path, const char* text = "x") {
  H_FILE file;
  ASSERT_EQ(file.Open(Wide(path).c_str(), CREATE_ALWAYS, GENERIC_WRITE), 1) << path;
  file.Write(text, -1);
}

// Reads the last-write time through a narrow-path handle that shares reading and writing with
// others.
FILETIME LastWrite(const std::string& path) {
  FILETIME time{};
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  GetFileTime(handle, nullptr, nullptr, &time);
  CloseHandle(handle);
  return time;
}

TEST(H_FILE, OpenWriteAndClose) {
  ScratchFolder folder("h_file");
  H_FILE file;
  EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
  // A fresh object holds no handle, so Write refuses before any count check.
  EXPECT_EQ(file.Write("ignored", -1), 0u) << "no file is open";
  ASSERT_EQ(file.Open(Wide(folder / "a.txt").c_str(), CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE), 1);
  EXPECT_EQ(std::wstring(file.path), Wide(folder / "a.txt"));
  EXPECT_EQ(file.Write("hello", -1), 5u) << "-1 writes the text without its terminator";
  EXPECT_EQ(file.written, 5u);
  EXPECT_EQ(file.Write("!", 1), 1u);
  // Only -1 means text length; any other negative count writes nothing.
  EXPECT_EQ(file.Write("x", -2), 0u);

  H_FILE missing;
  EXPECT_EQ(missing.Open(Wide(folder / "no\\such\\folder.txt").c_str(), OPEN_EXISTING, GENERIC_READ), 0);
  EXPECT_EQ(missing.lastError, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  // 300 characters exceed kPathSize, so Open refuses before calling the system.
  const std::string tooLong = folder / std::string(300, 'n');
  EXPECT_EQ(missing.Open(Wide(tooLong).c_str(), CREATE_ALWAYS, GENERIC_WRITE), 0);
  EXPECT_EQ(missing.lastError, static_cast<uint32_t>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(H_FILE, NamesOutsideTheSystemsCodePageAndDiscard) {
  ScratchFolder folder("h_file_wide");
  const std::wstring path = folder.widePath() + L"\\\u0141\u00F3d\u017A \u03A9.txt";
  H_FILE file;
  ASSERT_EQ(file.Open(path.c_str(), CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE), 1);
  EXPECT_EQ(file.Write("partial", -1), 7u);
  EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the name is the name given";
  // Discard empties and closes the file, then deletes it by the path it was opened with.
  EXPECT_EQ(file.Discard(), 1);
  EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "what was written is gone";
  EXPECT_EQ(file.Discard(), 0) << "nothing open, nothing to discard";
}

TEST(H_FILE, DestructionClosesTheHandle) {
  ScratchFolder folder("h_file_close");
  {
    H_FILE file;
    ASSERT_EQ(file.Open(Wide(folder / "a.txt").c_str(), CREATE_ALWAYS, GENERIC_WRITE), 1);
  }
  // Opened without delete sharing, the file could not be deleted while its handle lived.
  EXPECT_TRUE(DeleteFileA((folder / "a.txt").c_str()));
}

TEST(H_FILE, SetTimeFromInfo) {
  ScratchFolder folder("h_file_time");
  struct Case {
    const char* info;
    bool changes;
    uint32_t low, high;
  } const cases[] = {
      {"\r\nDWCL=3000000000\r\nDWCH=30000000", true, 3000000000u, 30000000u},  // low word above 2^31
      {"\r\nDWCH=30000001", true, 0, 30000001u},
      {"DWCL=5\r\nDWCH=30000002", true, 0, 30000002u},  // the first line's key is no key
      {"\r\nSize=12", false, 0, 0},
  };
  // Each case recreates t.txt, so its time starts as the time of writing.
  for (const Case& c : cases) {
    const std::string path = folder / "t.txt";
    {
      H_FILE file;
      ASSERT_EQ(file.Open(Wide(path).c_str(), CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE), 1);
      file.Write("x", 1);
      // Called while the handle is still open; the scope's end closes it before LastWrite reads
      // the time.
      file.SetTimeFromInfo(c.info, 0);
    }
    const FILETIME after = LastWrite(path);
    if (c.changes) {
      EXPECT_EQ(after.dwLowDateTime, c.low) << c.info;
      EXPECT_EQ(after.dwHighDateTime, c.high) << c.info;
    } else {
      FILETIME now;
      GetSystemTimeAsFileTime(&now);
      const auto ticks = [](FILETIME t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
      // An hour is 3600 s times 10,000,000 ticks of 100 ns, 36,000,000,000 ticks.
      EXPECT_LT(ticks(now) - ticks(after), 3600ull * 10000000) << c.info << ": the file keeps the time of its writing";
    }
  }
}

// Collects every passed path, checks the user value came through unchanged, and asks to stop once
// stopAfter paths are held.
struct Seen {
  std::set<std::wstring> paths;
  int stopAfter = 1000;
  static int Add(void* object, const wchar_t* fullPath, void* userValue) {
    Seen& seen = *static_cast<Seen*>(object);
    EXPECT_EQ(userValue, &seen.paths);
    seen.paths.insert(fullPath);
    // With stopAfter 2 the second insert returns 0, since 2 < 2 is false.
    return static_cast<int>(seen.paths.size()) < seen.stopAfter;
  }
};

TEST(ForEachFile, PlainFilesByFullPathFoldersCounted) {
  ScratchFolder folder("for_each");
  for (const char* name : {"a.txt", "b.bin", "c"}) Touch(folder / name);
  CreateDirectoryA((folder / "sub1").c_str(), nullptr);
  CreateDirectoryA((folder / "sub2").c_str(), nullptr);
  Touch(folder / "sub1\\inner.txt");
  Touch(folder / ".profile");
  CloseHandle(CreateFileW((folder.widePath() + L"\\\u03A9.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                          nullptr));
  const std::wstring pattern = Wide(folder / "*.*");

  Seen seen;
  // Six entries count: a.txt, b.bin, c, sub1, sub2 and the wide-named file; .profile is skipped,
  // inner.txt is never reached, and only the four plain files are passed.
  EXPECT_EQ(ForEachFile(pattern.c_str(), &seen, Seen::Add, &seen.paths, nullptr), 6);
  EXPECT_EQ(seen.paths, (std::set<std::wstring>{Wide(folder / "a.txt"), Wide(folder / "b.bin"), Wide(folder / "c"),
                                                folder.widePath() + L"\\\u03A9.txt"}));

  Seen stopping;
  stopping.stopAfter = 2;
  const int counted = ForEachFile(pattern.c_str(), &stopping, Seen::Add, &stopping.paths, nullptr);
  EXPECT_EQ(stopping.paths.size(), 2u) << "a callback that returns 0 ends the enumeration";
  // Counting happens before the callback, so at least the two passed files are counted.
  EXPECT_GE(counted, 2);

  const int stop = 1;
  Seen none;
  // The flag is tested before the first entry, so nothing is counted or passed.
  EXPECT_EQ(ForEachFile(pattern.c_str(), &none, Seen::Add, &none.paths, &stop), 0);
  EXPECT_TRUE(none.paths.empty());
}

TEST(ForEachFile, EmptyAndMissingFolders) {
  ScratchFolder folder("for_each_empty");
  Touch(folder / ".profile");
  Seen seen;
  // Only a dot-led name is present, so nothing counts.
  EXPECT_EQ(ForEachFile(Wide(folder / "*.*").c_str(), &seen, Seen::Add, &seen.paths, nullptr), 0);
  // A missing folder fails the first search, and 0 comes back.
  EXPECT_EQ(ForEachFile(Wide(folder / "missing\\*.*").c_str(), &seen, Seen::Add, &seen.paths, nullptr), 0);
  EXPECT_TRUE(seen.paths.empty());
}

TEST(ForEachFile, LongNamesAreNeverCut) {
  ScratchFolder folder("for_each_long");
  // A 74-character name; its first 63 characters name a second, real file.
  const std::string longName = std::string(70, 'L') + ".txt";
  const std::string cutName = longName.substr(0, 63);
  Touch(folder / longName);
  Touch(folder / cutName);
  Seen seen;
  // Both files are passed by their whole names, so neither is mistaken for the other.
  EXPECT_EQ(ForEachFile(Wide(folder / "*.*").c_str(), &seen, Seen::Add, &seen.paths, nullptr), 2);
  EXPECT_EQ(seen.paths, (std::set<std::wstring>{Wide(folder / longName), Wide(folder / cutName)}));
}

}  // namespace
