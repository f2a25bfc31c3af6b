// The launcher as users run it: a copy of kelexe with a payload in its resources, started as a process
// of its own with TMP pointed at a folder of the test, a probe standing in for the setup programs, and
// the dialogs answered the way a user would.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <imagehlp.h>

#include "archive/payload_archive.h"
#include "archive/archive_format.h"
#include "encoder/archive_writer.h"
#include "encoder/lzma2_encoder.h"
#include "encoder/testing/sample_data.h"
#include "encoder/tree_writer.h"
#include "encoder/workers.h"
#include "image/launcher_image.h"
#include "image/pe_image.h"
#include "kelpack/commands.h"
#include "kelpack/launcher_translations.h"
#include "launcher/launch_failure.h"
#include "launcher/testing/tail_launcher.h"
#include "resources/launcher_resources.h"
#include "support/testing/scratch_folder_windows.h"
#include "support/testing/small_volume_windows.h"
#include "support/testing/wide_files_windows.h"

namespace {

using wide_files::Utf8;

using Bytes = std::vector<uint8_t>;

// Folder of the running test program, with its trailing backslash kept; the stub, the probe and
// the intruder are read from there. For example "X:\b\t.exe" gives "X:\b\". A path without a
// backslash gives npos, and npos + 1 wraps to 0, so the result is an empty string.
std::string BuildFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string full = path;
  return full.substr(0, full.find_last_of('\\') + 1);
}

// A missing or unreadable file yields an empty vector, because the failed stream's iterator starts
// at its end.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Narrow counterpart of wide_files::Exists: anything with attributes counts as existing, whether
// it is a folder or a file.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
using wide_files::Exists;
using wide_files::LastWrite;
using wide_files::PointTemporaryPathAt;
using wide_files::ReadBytes;

// The system's text for an error, as a message box of this machine shows it.
std::wstring SystemText(DWORD error) {
  // FormatMessageW writes at most 512 wide characters and returns 0 when it fails, which leaves an
  // empty string.
  wchar_t text[512] = {};
  // System messages end in a line break, and sometimes a blank. The loop trims these so the text
  // can be appended to an expected message and compared exactly.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                512, nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
  return std::wstring(text, length);
}

// The characters of a narrow string, without a terminator; for example Text("7") is the single
// byte '7'.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Shared between DialogOf and the EnumWindows callback: the process to match, and the first match,
// which stays null when nothing matches.
struct DialogSearch {
  DWORD process;
  HWND found;
};

// A window matches when it belongs to the searched process, is visible and has the class "#32770",
// the system dialog class that message boxes use too. Returning FALSE stops the enumeration at the
// first match. EnumWindows only visits top-level windows, so controls never match.
BOOL CALLBACK FindVisibleDialog(HWND window, LPARAM parameter) {
  auto& search = *reinterpret_cast<DialogSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  if (owner == search.process && IsWindowVisible(window) && std::string(className) == "#32770") {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

// The visible dialog of a process, or none.
HWND DialogOf(DWORD process) {
  DialogSearch search{process, nullptr};
  // EnumWindows calls back before it returns, so a pointer to this stack-local search is enough.
  EnumWindows(FindVisibleDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Polls every 50 ms, up to 300 times (about 15 s). It returns null if no dialog appears, and
// callers either assert on that or pass the null on.
HWND WaitForDialog(DWORD process) {
  for (int tries = 0; tries < 300; ++tries) {
    if (HWND dialog = DialogOf(process)) return dialog;
    Sleep(50);
  }
  return nullptr;
}

// The ANSI call gives at most 599 characters in the system code page. It serves checks whose
// expected texts are narrow literals.
std::string WindowText(HWND window) {
  char text[600] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// Wide variant for texts with characters outside the code page, up to 1199 units.
std::wstring WideWindowText(HWND window) {
  wchar_t text[1200] = {};
  GetWindowTextW(window, text, 1200);
  return text;
}

// What a message box showed, read and then answered with OK.
struct ShownBox {
  // Both fields stay empty when no box appeared within the polling time.
  std::wstring caption, text;
};

// Confirms the launcher's dialog when it asks (a product without auto=1), then waits for a message box
// (a dialog with the box's text control) and answers it.
ShownBox ConfirmThenReadTheBox(DWORD process, bool confirm) {
  // The first dialog of a launch with a product is the confirmation, and posting IDOK accepts it
  // as the OK button would. PostMessage returns at once, and the launcher handles the message on
  // its own thread.
  if (confirm) PostMessageA(WaitForDialog(process), WM_COMMAND, IDOK, 0);
  ShownBox shown;
  // Polls for up to about 15 s for a dialog that has a control with ID 0xFFFF. A dialog without
  // that control, such as a confirmation still on screen, is skipped and polled again. The caption
  // and text are read before IDOK is posted, because the box closes once it is answered.
  for (int tries = 0; tries < 300; ++tries) {
    HWND box = DialogOf(process);
    if (box && GetDlgItem(box, 0xFFFF)) {
      shown = {WideWindowText(box), WideWindowText(GetDlgItem(box, 0xFFFF))};
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      break;
    }
    Sleep(50);
  }
  return shown;
}

// The manifest of an executable, as the loader finds it.
std::string ManifestOf(const std::string& executable) {
  // Loading as a data file runs none of the image's code. Type 24 with ID 1 is the manifest the
  // loader applies to a process. The result is "" when the image, the resource or its data is
  // missing.
  HMODULE image = LoadLibraryExA(executable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC found = image ? FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) : nullptr;  // RT_MANIFEST
  const char* text = found ? static_cast<const char*>(LockResource(LoadResource(image, found))) : nullptr;
  // The length comes from SizeofResource, not from a terminator, so the copy ends exactly at the
  // resource's end.
  std::string manifest = text ? std::string(text, SizeofResource(image, found)) : "";
  // The library is freed only after the copy, because the pointer from LockResource lives in its
  // mapping.
  if (image) FreeLibrary(image);
  return manifest;
}

// The lines of a launcher's log, each without its time, which must read "YYYY-MM-DD hh:mm:ss.mmm ".
std::vector<std::string> LaunchLog(const std::wstring& path) {
  const Bytes bytes = ReadBytes(path);
  std::vector<std::string> lines;
  std::istringstream text(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(text, line);) {
    // The launcher's lines end in CRLF, and getline splits only on LF, which leaves a CR that is
    // dropped here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // In the pattern, 'd' stands for any digit and every other character must match exactly. A
    // line that does not start with the 24 characters is kept whole behind "(no time) ", so "an
    // earlier line" becomes "(no time) an earlier line".
    const std::string pattern = "dddd-dd-dd dd:dd:dd.ddd ";
    // Checking the length first keeps the loop from indexing past the end of a short line.
    bool timed = line.size() >= pattern.size();
    for (size_t i = 0; timed && i < pattern.size(); ++i)
      timed = pattern[i] == 'd' ? line[i] >= '0' && line[i] <= '9' : line[i] == pattern[i];
    lines.push_back(timed ? line.substr(pattern.size()) : "(no time) " + line);
  }
  return lines;
}

// The files of a folder whose names begin with `prefix`.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const std::wstring& prefix = L"") {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  // The pattern is folder\prefix*, for example tmp_kel\~kelexe*. A folder that does not exist
  // gives INVALID_HANDLE_VALUE and so an empty list.
  HANDLE search = FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // Folders are skipped, including "." and "..", so only files are listed.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Sorting makes the result independent of enumeration order, so callers can compare it with a
  // literal vector.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteWide(const std::wstring& path, const std::string& text) {
  // CREATE_ALWAYS replaces any existing file. The bytes are written as given, with no newline
  // translation, so "\r\n" stays two bytes.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// Each test gets its own scratch folder, named after the test, so tests share no files. Folder()
// is tmp_kel inside it, where the tests expect the launcher to extract. The Pack methods write a
// launcher file, Run starts it and returns its exit code, and ProbeLog reads what a probe
// recorded.
class Launcher : public ::testing::Test {
 protected:
  // current_test_info() is only set while a test is running, which is the case when a fixture is
  // constructed.
  Launcher() : scratch_(::testing::UnitTest::GetInstance()->current_test_info()->name(), true) {}

  std::string Folder() const { return scratch_ / "tmp_kel"; }
  std::string InFolder(const std::string& name) const { return Folder() + "\\" + name; }

  // A launcher carrying these files as its payload, made by kelpack's writer from the stub.
  // kelpack's default, one run with the names hidden, unless another mode is asked for.
  std::string PackLauncher(const std::vector<PackedFile>& files, const LauncherResources& changes = {},
                           uint32_t mode = 7) {
    // WriteArchive encodes the files in the given mode, and PackArchive puts the result into a
    // copy of the stub.
    return PackArchive(WriteArchive(files, mode), changes);
  }
  // A launcher of a tree, as kelpack packs a folder by default.
  std::string PackTree(const std::vector<TreeFileIn>& files, const std::vector<std::string>& folders = {}) {
    // The tree writer gets two workers; its archive is then packed like any other.
    Workers workers(2);
    return PackArchive(WriteTreeArchive(files, folders, workers));
  }
  // Every launcher is written to the same "setup launcher.exe", replacing the one before. The
  // blank in that name is why Run quotes the path.
  std::string PackArchive(const Bytes& archive, const LauncherResources& changes = {}) {
    const std::string launcher = scratch_ / "setup launcher.exe";
    // MakeLauncher combines the stub read from beside the test program, the archive, and the
    // resource changes.
    const Bytes bytes = MakeLauncher(ReadBytes(BuildFolder() + KEL_LAUNCHER_STUB), archive, changes);
    std::ofstream(launcher, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    return launcher;
  }

  // Runs the launcher with the arguments, lets `user` act on its process meanwhile, and gives its exit code.
  DWORD Run(const std::string& launcher, const std::string& arguments,
            const std::function<void(DWORD process)>& user = nullptr) {
    // The narrow overload converts the arguments and forwards them to the wide one.
    return Run(launcher, ScratchFolder::Wide(arguments), user);
  }
  DWORD Run(const std::string& launcher, const std::wstring& arguments,
            const std::function<void(DWORD process)>& user = nullptr) {
    // The launcher's path is quoted, and a blank and the arguments follow only when there are
    // some, for example "\"...\\setup launcher.exe\" auto=1".
    std::wstring commandLine = L"\"" + ScratchFolder::Wide(launcher) + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into its command-line buffer, so a mutable wstring is passed. A
    // null environment makes the launcher inherit this process's variables, which is how TMP, TEMP
    // and KEL_INTRUDED reach it. Its current folder is the scratch folder, against which relative
    // unpack and log paths resolve.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, scratch_.widePath().c_str(),
                        &startup, &started)) {
      ADD_FAILURE() << "the launcher did not start";
      // 0xDEAD matches no expected exit code, so a launch that failed to start also fails the
      // caller's check.
      return 0xDEAD;
    }
    // The callback runs on this thread before the wait begins. An ASSERT inside it leaves only the
    // callback, and the wait below still happens.
    if (user) user(started.dwProcessId);
    DWORD code = 0xDEAD;
    // The wait is limited to 30 s. On a timeout the launcher is killed with code 99 and 0xDEAD is
    // returned, so an unanswered dialog cannot stall the suite.
    if (WaitForSingleObject(started.hProcess, 30000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(started.hProcess, &code);
    } else {
      TerminateProcess(started.hProcess, 99);
      ADD_FAILURE() << "the launcher did not end";
    }
    // Both handles are closed whether the launcher ended or was killed.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return code;
  }

  // What a probe recorded once it has run: its command line, then its current folder (UTF-8).
  std::vector<std::string> ProbeLog(const std::string& probe, bool expected = true) {
    // The default folder is tmp_kel in the scratch folder.
    return ProbeLog(ScratchFolder::Wide(Folder()), probe, expected);
  }
  std::vector<std::string> ProbeLog(const std::wstring& folder, const std::string& probe, bool expected = true) {
    // The record of probe "install" is install.log in the given folder.
    const std::wstring log = folder + L"\\" + ScratchFolder::Wide(probe) + L".log";
    // When a run is expected, the wait for its log lasts up to 200 × 50 ms = 10 s. When none is
    // expected it lasts only 20 × 50 ms = 1 s, since absence is the expected result and a long
    // wait would slow every such check.
    for (int tries = 0; tries < (expected ? 200 : 20) && !Exists(log); ++tries) Sleep(50);
    // After the file appears, an extra 50 ms gives the probe time to finish writing both of its
    // lines.
    Sleep(50);
    // A missing log reads as no bytes and so gives no lines, which is what the checks for "nothing
    // started" compare with.
    const Bytes bytes = ReadBytes(log);
    std::vector<std::string> lines;
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  // A setup.ist with CRLF lines whose Install value is the product name the confirmation shows. No
  // write time is given.
  static PackedFile SetupInfo(const std::string& product) {
    return {"setup.ist", Text("[Setup]\r\nInstall=" + product + "\r\n"), std::nullopt};
  }
  // The probe program under any name. The tests read its record from the same name without ".exe",
  // plus ".log", beside it.
  static PackedFile Probe(const std::string& name) {
    return {name, ReadBytes(BuildFolder() + "setup_probe.exe"), std::nullopt};
  }
  // A file named after the probe holding the decimal code as text. For example ExitCode("install",
  // 7) is install.exitcode containing "7", and the tests then expect install.exe to end with 7.
  static PackedFile ExitCode(const std::string& probe, int code) {
    return {probe + ".exitcode", Text(std::to_string(code)), std::nullopt};
  }

  // Owned for the whole test, so every path built from it stays valid while the test runs.
  ScratchFolder scratch_;
};

// The arguments "/S lang=fr" must reach install.exe unchanged, after its quoted path, and the
// dialog is answered inside the callback while the launcher waits for it.
TEST_F(Launcher, AProductIsConfirmedThenInstallExeGetsTheCommandLine) {
  const std::string launcher = PackLauncher({SetupInfo("Dravix Demo"), Probe("install.exe")});
  std::string shown, title;
  bool mainWindowHidden = false;
  EXPECT_EQ(Run(launcher, "/S lang=fr",
                [&](DWORD process) {
                  HWND dialog = WaitForDialog(process);
                  ASSERT_NE(dialog, nullptr);
                  shown = WindowText(GetDlgItem(dialog, 20));
                  // The main window is found by its class name, OW_MAIN, anywhere on the system.
                  // It is expected to exist but stay hidden while the confirmation shows.
                  HWND main = FindWindowA("OW_MAIN", nullptr);
                  title = WindowText(main);
                  mainWindowHidden = main && !IsWindowVisible(main);
                  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                }),
            0u);
  EXPECT_EQ(shown, "Ce programme va lancer l'installation de :\r\n\r\nDravix Demo");
  EXPECT_EQ(title, "Virelo Informatique. Dravix 1.0a");
  EXPECT_TRUE(mainWindowHidden);
  // The probe records two lines: its command line and its current folder.
  const std::vector<std::string> log = ProbeLog("install");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "\"" + InFolder("install.exe") + "\" /S lang=fr") << "the program path is quoted";
  EXPECT_EQ(log[1], Folder()) << "it starts in the extraction folder";
}

TEST_F(Launcher, APayloadOfEveryModeLaunches) {
  // The block format of launchers before LZMA2, plain data, LZMA2 file by file (kelpack 1.1's default)
  // and a run with its names in clear.
  for (const uint32_t mode : {0u, 3u, 4u, 5u, 6u}) {
    // Every mode packs into the same launcher file and extracts into the same tmp_kel.
    const std::string launcher = PackLauncher({SetupInfo("Dravix"), Probe("install.exe")}, {}, mode);
    EXPECT_EQ(Run(launcher, "auto=1"), 0u) << "mode " << mode;
    EXPECT_EQ(ProbeLog("install").size(), 2u) << "mode " << mode;
    // The log is deleted after each mode, so the next ProbeLog waits for a fresh record instead of
    // reading the previous mode's.
    DeleteFileA(InFolder("install.log").c_str());
  }
}

TEST_F(Launcher, AutoConfirmsExactlyAndQuitterStops) {
  const std::string launcher = PackLauncher({SetupInfo("Dravix"), Probe("install.exe")});
  // With auto=1 the launcher asks nothing, so no callback is needed; a dialog would stay open
  // until Run's timeout.
  EXPECT_EQ(Run(launcher, "/silent auto=1"), 0u) << "no dialog to answer";
  EXPECT_EQ(ProbeLog("install").at(0), "\"" + InFolder("install.exe") + "\" /silent auto=1");

  DeleteFileA(InFolder("install.log").c_str());
  // The two ways of refusing: IDCANCEL, as the Quit button sends it, and Escape posted as a key
  // press to the dialog itself. Both must end the launch with 0.
  for (const char* answer : {"quit", "escape"}) {
    bool asked = false;
    EXPECT_EQ(Run(launcher, "AUTO=1",
                  [&](DWORD process) {
                    HWND dialog = WaitForDialog(process);
                    asked = dialog != nullptr;
                    if (std::string(answer) == "quit") {
                      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                    } else {
                      PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
                    }
                  }),
              0u);
    EXPECT_TRUE(asked) << "AUTO=1 is not auto=1";
    // Passing false limits the wait for a log to about 1 s.
    EXPECT_TRUE(ProbeLog("install", false).empty()) << answer << " stops the launch";
  }
}

TEST_F(Launcher, AnEmptyPayloadSaysSoAndEnds) {
  // The payload has no setup.ist, so the first dialog is the message box rather than a
  // confirmation, and nothing is extracted.
  const std::string launcher = PackLauncher({{"readme.txt", Text("nothing to install"), std::nullopt}});
  std::string text, caption;
  EXPECT_EQ(Run(launcher, "",
                [&](DWORD process) {
                  HWND box = WaitForDialog(process);
                  ASSERT_NE(box, nullptr);
                  caption = WindowText(box);
                  text = WindowText(GetDlgItem(box, 0xFFFF));
                  PostMessageA(box, WM_COMMAND, IDOK, 0);
                }),
            0u);
  EXPECT_EQ(text, "Aucune information d'installation !");
  EXPECT_EQ(caption, "Virelo Informatique. Dravix 1.0a");
  EXPECT_FALSE(Exists(Folder())) << "nothing is extracted";
}

TEST_F(Launcher, AnAutomaticInstallRunsWithoutConfirmation) {
  // There is no setup.ist here, so AutoInst_go.exe runs without a question, and "/S" is not passed
  // on to it.
  const std::string launcher = PackLauncher({Probe("AutoInst_go.exe"), Probe("install.exe")});
  EXPECT_EQ(Run(launcher, "/S"), 0u);
  const std::vector<std::string> log = ProbeLog("AutoInst_go");
  ASSERT_EQ(log.size(), 2u);
  // Without an argument text the program gets its own path as command line (quoted or not).
  std::string commandLine = log[0];
  // One pair of surrounding quotes is stripped, so the quoted and unquoted forms compare equal.
  if (commandLine.size() > 1 && commandLine.front() == '"' && commandLine.back() == '"')
    commandLine = commandLine.substr(1, commandLine.size() - 2);
  EXPECT_EQ(commandLine, InFolder("AutoInst_go.exe")) << "started without arguments";
  EXPECT_EQ(log[1], Folder());
  EXPECT_TRUE(ProbeLog("install", false).empty()) << "without a product install.exe is not started";
}

TEST_F(Launcher, TheAutomaticInstallsExitCodeDecidesForInstallExe) {
  struct Case {
    int exitCode;
    bool installStarts;
  } const cases[] = {{0, false}, {1, true}, {259, true}};
  for (const Case& c : cases) {
    const std::string launcher =
        PackLauncher({SetupInfo("Both"), Probe("AutoInst_go.exe"), ExitCode("AutoInst_go", c.exitCode), Probe("install.exe")});
    EXPECT_EQ(Run(launcher, "auto=1"), 0u);
    EXPECT_EQ(ProbeLog("AutoInst_go").size(), 2u) << c.exitCode;
    // installStarts doubles as ProbeLog's expected flag, so the case that should not start
    // install.exe waits only about 1 s.
    EXPECT_EQ(ProbeLog("install", c.installStarts).size(), c.installStarts ? 2u : 0u) << c.exitCode;
  }
}

TEST_F(Launcher, AProgramThatCouldNotBeReplacedIsNotStarted) {
  // An old program in the folder, held by another process without delete or write sharing: the clean-up
  // cannot remove it and the new one cannot be written over it. Started, it would log.
  struct Case {
    std::string held;
    std::vector<PackedFile> payload;
  } const cases[] = {
      {"install.exe", {SetupInfo("Dravix"), Probe("install.exe")}},
      {"AutoInst_go.exe", {SetupInfo("Dravix"), Probe("AutoInst_go.exe"), ExitCode("AutoInst_go", 1), Probe("install.exe")}},
  };
  for (const Case& c : cases) {
    // The folder may already exist from an earlier case. CreateDirectoryA failing then is
    // harmless.
    CreateDirectoryA(Folder().c_str(), nullptr);
    const Bytes old = ReadBytes(BuildFolder() + "setup_probe.exe");
    std::ofstream(InFolder(c.held), std::ios::binary).write(reinterpret_cast<const char*>(old.data()),
                                                            static_cast<std::streamsize>(old.size()));
    // Opened with FILE_SHARE_READ only, so no other handle can write the file or delete it until
    // it is closed.
    HANDLE held = CreateFileA(InFolder(c.held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The exit code is the sharing violation itself.
    EXPECT_EQ(Run(PackLauncher(c.payload), "auto=1"), static_cast<DWORD>(ERROR_SHARING_VIOLATION))
        << c.held << ": the product could not be written whole";
    EXPECT_TRUE(ProbeLog("AutoInst_go", false).empty()) << c.held;
    EXPECT_TRUE(ProbeLog("install", false).empty()) << c.held << ": neither the old program nor the new one starts";
    CloseHandle(held);
    // The tree is removed only after the handle is closed, because the held file could not be
    // deleted before that.
    ScratchFolder::RemoveTree(Folder());
  }
}

TEST_F(Launcher, AUserNameOutsideCodePage1252) {
  // The launcher is pointed at a temporary folder that wide_files makes under the scratch folder,
  // and its tmp_kel is expected there.
  const std::wstring temporary = wide_files::ForeignUsersTemporaryFolder(scratch_.widePath());
  PointTemporaryPathAt(temporary);
  const std::wstring folder = temporary + L"\\tmp_kel";
  // The literal is split because a hex escape takes every hex digit that follows, and "\xE9es"
  // would read 'e' as part of it. The packed name holds the single byte 0xE9, which is expected on
  // disk as U+00E9.
  const PackedFile data{"donn\xE9" "es.txt", sample_data::EnglishLikeText(20000), 131000000000000000ull};
  const std::string launcher =
      PackLauncher({SetupInfo("Dravix"), Probe("AutoInst_go.exe"), ExitCode("AutoInst_go", 1), data,
                    {"install.exe", ReadBytes(BuildFolder() + "setup_probe.exe"), 130000000000000000ull}});
  EXPECT_EQ(Run(launcher, "auto=1 /S"), 0u);
  EXPECT_EQ(ReadBytes(folder + L"\\donn\u00E9" L"es.txt"), data.data);
  // Write times are compared as the raw numbers that were packed.
  EXPECT_EQ(LastWrite(folder + L"\\donn\u00E9" L"es.txt"), *data.lastWrite);
  EXPECT_EQ(LastWrite(folder + L"\\install.exe"), 130000000000000000ull);
  const std::vector<std::string> automatic = ProbeLog(folder, "AutoInst_go");
  ASSERT_EQ(automatic.size(), 2u) << "the automatic install starts from there";
  EXPECT_EQ(automatic[1], Utf8(folder));
  const std::vector<std::string> setup = ProbeLog(folder, "install");
  ASSERT_EQ(setup.size(), 2u) << "install.exe starts from there";
  // The probe records its command line in UTF-8, so the expected text is the wide folder converted
  // with Utf8.
  EXPECT_EQ(setup[0], Utf8(L"\"" + folder + L"\\install.exe\" auto=1 /S"));
  EXPECT_EQ(setup[1], Utf8(folder));
}

TEST_F(Launcher, AFullDiskLeavesNoCutFileStartsNothingAndSaysSo) {
  // The volume is made for this test and named after it. When it cannot be made, problem gives the
  // reason.
  SmallVolumeFolder volume(::testing::UnitTest::GetInstance()->current_test_info()->name());
  ASSERT_TRUE(volume.ready) << volume.problem;
  PointTemporaryPathAt(volume.path);
  const std::wstring folder = volume.path + L"\\tmp_kel";
  // install.exe fits the volume, the product file after it does not.
  const std::string launcher = PackLauncher({SetupInfo("Dravix"), Probe("install.exe"),
                                             {"data.bin", sample_data::Zeros(2000000), std::nullopt}});
  const std::wstring expected = L"Le fichier \u00AB\u00A0" L"data.bin\u00A0\u00BB n'a pas pu \u00EAtre \u00E9" L"crit dans le dossier :\r\n" +
                                folder + L"\r\n\r\n" + SystemText(ERROR_DISK_FULL);
  // Both runs use the same launcher. The log path full.log is relative to the scratch folder,
  // Run's current folder, and each run appends to it, which is why every count below is 2.
  for (const bool unattended : {true, false}) {
    ShownBox shown;
    EXPECT_EQ(Run(launcher, unattended ? "auto=1 kelexe:log=full.log" : "kelexe:log=full.log",
                  [&](DWORD process) {
                    // An unattended run shows nothing, so its callback does nothing. Otherwise the
                    // confirmation is accepted and the error box read.
                    if (!unattended) shown = ConfirmThenReadTheBox(process, true);
                  }),
              static_cast<DWORD>(ERROR_DISK_FULL))
        << "unattended: " << unattended;
    EXPECT_FALSE(Exists(folder + L"\\data.bin")) << "no cut file is left";
    EXPECT_TRUE(ProbeLog(folder, "install", false).empty()) << "nothing is started from an incomplete product";
    if (!unattended) {
      EXPECT_EQ(shown.caption, L"Virelo Informatique. Dravix 1.0a");
      EXPECT_EQ(shown.text, expected);
    }
  }
  const std::vector<std::string> log = LaunchLog(scratch_.widePath() + L"\\full.log");
  // "error 112" is the numeric form of ERROR_DISK_FULL as the log writes it, followed by the
  // system's text.
  const std::string failed = "failed (write) data.bin in " + Utf8(folder) + ": error 112, " +
                             Utf8(SystemText(ERROR_DISK_FULL));
  EXPECT_EQ(std::count(log.begin(), log.end(), failed), 2) << "each launch logs the file and the error";
  EXPECT_EQ(std::count(log.begin(), log.end(), "exit code 112"), 2);
}

TEST_F(Launcher, ASetupProgramThatCannotStartIsShownWithItsError) {
  const std::wstring folder = ScratchFolder::Wide(Folder());
  struct Case {
    std::vector<PackedFile> payload;
    DWORD error;  // 0: whatever the system says of a file that is no program
  } const cases[] = {
      {{SetupInfo("Dravix")}, ERROR_FILE_NOT_FOUND},  // the payload holds no install.exe
      {{SetupInfo("Dravix"), {"install.exe", Text("not a program"), std::nullopt}}, 0},
  };
  for (const Case& c : cases) {
    const std::string launcher = PackLauncher(c.payload);
    ShownBox shown;
    // The confirmation is accepted first, then the failure's box is read.
    const DWORD code = Run(launcher, "/S", [&](DWORD process) { shown = ConfirmThenReadTheBox(process, true); });
    EXPECT_NE(code, 0u);
    if (c.error) {
      // Only the case with an error of its own pins the code. The other case only requires it to
      // be non-zero.
      EXPECT_EQ(code, c.error);
    }
    EXPECT_EQ(shown.caption, L"Virelo Informatique. Dravix 1.0a");
    EXPECT_EQ(shown.text, L"Le programme \u00AB\u00A0install.exe\u00A0\u00BB n'a pas pu \u00EAtre lanc\u00E9 depuis le dossier :\r\n" +
                              folder + L"\r\n\r\n" + SystemText(code));
    // The unattended run must end with the same code without a box; a box would block it until
    // Run's timeout.
    EXPECT_EQ(Run(launcher, "auto=1"), code) << "unattended: the same exit code, and no box to wait for";
  }
}

TEST_F(Launcher, AWaitingLauncherEndsWithItsSetupsExitCodeAndRemovesItsFiles) {
  LauncherResources wait;
  // kLaunchWait makes the launcher wait for install.exe, end with its exit code, then remove what
  // it wrote.
  wait.launchOptions = kLaunchWait;
  // install.exe sleeps 3 s, writes install.done, then ends with 7.
  const std::string launcher =
      PackLauncher({SetupInfo("Dravix"), Probe("install.exe"), {"install.sleep", Text("3000"), std::nullopt},
                    ExitCode("install", 7), {"data.txt", Text("product data"), std::nullopt}},
                   wait);
  // The 7 comes from install.exitcode.
  EXPECT_EQ(Run(launcher, "auto=1"), 7u) << "the setup program's exit code";
  // install.done exists only after the probe's 3 s sleep, so its presence shows the launcher
  // outlived the probe.
  EXPECT_TRUE(Exists(InFolder("install.done"))) << "the launcher ended after its setup program";
  std::vector<std::string> left;
  WIN32_FIND_DATAA found;
  // Everything the launcher wrote (setup.ist, install.exe, install.sleep, install.exitcode,
  // data.txt) must be gone. Only install.done and install.log, which the probe itself wrote,
  // remain.
  HANDLE search = FindFirstFileA((Folder() + "\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) left.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"install.done", "install.log"})) << "only the setup program's own files";

  // An automatic install that ends the launch with 0: the launcher ends with 0, and cleans up too.
  const std::string stops = PackLauncher(
      {SetupInfo("Dravix"), Probe("AutoInst_go.exe"), ExitCode("AutoInst_go", 0), Probe("install.exe")}, wait);
  EXPECT_EQ(Run(stops, "auto=1"), 0u);
  EXPECT_FALSE(Exists(InFolder("install.exe")));
  EXPECT_FALSE(Exists(InFolder("AutoInst_go.exe")));
  EXPECT_TRUE(ProbeLog("install", false).empty()) << "install.exe is not started";
  EXPECT_EQ(ProbeLog("AutoInst_go").size(), 2u) << "the automatic install's own log stays";
}

TEST_F(Launcher, ATemporaryPathWithABlank) {
  const std::string spaced = scratch_ / "Temp Folder";
  CreateDirectoryA(spaced.c_str(), nullptr);
  // TMP and TEMP are set in this process, with a trailing backslash, and the launcher inherits
  // them through Run.
  SetEnvironmentVariableA("TMP", (spaced + "\\").c_str());
  SetEnvironmentVariableA("TEMP", (spaced + "\\").c_str());
  const std::string launcher = PackLauncher({SetupInfo("Dravix"), Probe("install.exe")});
  EXPECT_EQ(Run(launcher, "auto=1"), 0u);
  // The log is under the spaced folder, not under Folder(), so this loop replaces ProbeLog.
  const std::string log = spaced + "\\tmp_kel\\install.log";
  for (int tries = 0; tries < 200 && !Exists(log); ++tries) Sleep(50);
  EXPECT_TRUE(Exists(log)) << "install.exe starts from a folder whose path holds a blank";
}

TEST_F(Launcher, APackedLauncherIsWhatWindowsExpects) {
  const std::vector<PackedFile> files = {SetupInfo("Dravix"), Probe("install.exe")};
  const std::string launcher = PackLauncher(files);
  DWORD stored = 0, computed = 0;
  // MapFileAndCheckSumA gives both the checksum stored in the header and the one computed over the
  // file. CHECKSUM_SUCCESS only means the file could be read.
  ASSERT_EQ(MapFileAndCheckSumA(launcher.c_str(), &stored, &computed), static_cast<DWORD>(CHECKSUM_SUCCESS));
  EXPECT_EQ(stored, computed) << "the checksum follows the new section";
  HMODULE image = LoadLibraryExA(launcher.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  HRSRC payload = FindResourceA(image, MAKEINTRESOURCEA(1), "EXE_DATA");
  ASSERT_NE(payload, nullptr);
  // The resource must be exactly as long as a fresh mode-7 archive of the same files, so the
  // payload is stored without additions.
  EXPECT_EQ(SizeofResource(image, payload), WriteArchive(files, 7).size());
  EXPECT_NE(FindResourceA(image, "AUTO_IST", MAKEINTRESOURCEA(5)), nullptr) << "the stub's resources are kept";
  EXPECT_NE(FindResourceA(image, "G_ICON", MAKEINTRESOURCEA(14)), nullptr);
  FreeLibrary(image);
  EXPECT_NE(ManifestOf(launcher).find("level=\"asInvoker\""), std::string::npos) << "no rights asked for by default";
  DWORD handle = 0;
  // A size of 0 means the launcher has no version resource.
  EXPECT_EQ(GetFileVersionInfoSizeA(launcher.c_str(), &handle), 0u) << "no version unless the publisher gives one";
}

// What a publisher's options give, read back by Windows from a launcher that kelpack packed.
TEST_F(Launcher, APublishersLauncherShowsItsVersionAndAsksForAdministrator) {
  // The product folder is written file by file, then packed with kelpack's pack command, as a
  // publisher would do it.
  const std::string product = scratch_ / "product";
  CreateDirectoryA(product.c_str(), nullptr);
  for (const PackedFile& file : {SetupInfo("Dravix"), Probe("install.exe")})
    std::ofstream(product + "\\" + file.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data.data()), static_cast<std::streamsize>(file.data.size()));
  const std::string launcher = scratch_ / "Setup.exe";
  std::ostringstream out, err;
  ASSERT_EQ(RunKelpack({"pack", product, "-o", launcher, "--stub", BuildFolder() + KEL_LAUNCHER_STUB, "--admin",
                        "--product-name", "Dravix d\xC3\xA9mo", "--product-version", "1.2.3", "--file-version",
                        "1.2.3.4", "--company", "Virelo Informatique", "--copyright", "\xC2\xA9 2026 Virelo"},
                       out, err),
            0)
      << err.str();

  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(launcher.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(launcher.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
  // The product version 1.2.3 has no fourth part, so its low word is 0, giving 0x00030000.
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00030000u);
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // 4 bytes make one pair of WORDs: the language, then the code page.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x040C);
  EXPECT_EQ(translation[1], 1252);
  // The ANSI functions give the texts in the code page of the system, Windows ANSI on a French one.
  ASSERT_EQ(GetACP(), 1252u);
  struct Field {
    const char* key;
    const char* text;  // empty: left out
  } const fields[] = {
      {"ProductName", "Dravix d\xE9mo"}, {"ProductVersion", "1.2.3"},      {"FileVersion", "1.2.3.4"},
      {"CompanyName", "Virelo Informatique"}, {"LegalCopyright", "\xA9 2026 Virelo"}, {"FileDescription", ""},
      {"OriginalFilename", ""},
  };
  for (const Field& field : fields) {
    char* text = nullptr;
    // The table's key is the translation pair in hex: 0x040C, then 1252 written as 04E4.
    const std::string key = std::string("\\StringFileInfo\\040C04E4\\") + field.key;
    const bool found = VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length);
    // A missing value and an empty one both compare as "", so both count as left out.
    EXPECT_EQ(found ? std::string(text) : "", field.text) << field.key;
  }

  EXPECT_NE(ManifestOf(launcher).find("level=\"requireAdministrator\""), std::string::npos);
  // kelpack's verify command must accept the launcher it packed.
  EXPECT_EQ(RunKelpack({"verify", launcher}, out, err), 0) << err.str();
  EXPECT_EQ(Run(launcher, "auto=1"), 0u);
  EXPECT_FALSE(ProbeLog("install").empty()) << "the launcher still starts the setup";
}

TEST_F(Launcher, ALauncherWeighsItsStubAndItsProduct) {
  // A product of 1 KiB: the setup information and data that does not compress.
  Bytes data(1024 - 40);
  uint32_t seed = 12345;
  // Each byte is the top 8 bits of the next 32-bit state seed * 1103515245 + 12345, which wraps
  // modulo 2^32. Such data hardly compresses, so the payload stays about 1 KiB.
  for (uint8_t& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  const std::string launcher = PackLauncher({SetupInfo("Dravix"), {"data.bin", data, std::nullopt}});
  const size_t stub = ReadBytes(BuildFolder() + KEL_LAUNCHER_STUB).size();
  // The launcher may be at most 8192 bytes larger than the stub it was made from.
  EXPECT_LE(ReadBytes(launcher).size(), stub + 8192) << "the stub's resources are rewritten, not left behind";
}

TEST_F(Launcher, ItCarriesItsResourcesAndTheCallbacks) {
  // The stub itself, loaded as data: it carries the dialog, bitmap and icon resources, but no
  // EXE_DATA payload.
  HMODULE launcher = LoadLibraryExA((BuildFolder() + KEL_LAUNCHER_STUB).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(launcher, nullptr);
  EXPECT_NE(FindResourceA(launcher, "AUTO_IST", MAKEINTRESOURCEA(5)), nullptr);  // RT_DIALOG
  EXPECT_NE(FindResourceA(launcher, "KEL_L", MAKEINTRESOURCEA(2)), nullptr);     // RT_BITMAP
  EXPECT_NE(FindResourceA(launcher, "G_ICON", MAKEINTRESOURCEA(14)), nullptr);   // RT_GROUP_ICON
  EXPECT_EQ(FindResourceA(launcher, MAKEINTRESOURCEA(1), "EXE_DATA"), nullptr) << "the stub carries no payload";
  FreeLibrary(launcher);
}

TEST_F(Launcher, TheStubIsBuiltForTheMachineThatRunsTheseTests) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  // The test program's own machine type must match its pointer size: I386 for 4-byte pointers,
  // AMD64 otherwise.
  const uint16_t machine = ParsePeImage(ReadBytes(self)).machine;
  EXPECT_EQ(machine, sizeof(void*) == 4 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64);
  const PeImage stub = ParsePeImage(ReadBytes(BuildFolder() + KEL_LAUNCHER_STUB));
  EXPECT_EQ(stub.machine, machine);
  // Only a 32-bit build checks the large-address flag, both in the stub and in a packed launcher.
  if (machine == IMAGE_FILE_MACHINE_I386) {
    EXPECT_TRUE(stub.characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE) << "4 GiB on 64-bit Windows";
    const PeImage packed = ParsePeImage(ReadBytes(PackLauncher({SetupInfo("Dravix")})));
    EXPECT_TRUE(packed.characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE) << "kept by kelpack";
  }
}

// Another program of the same user, beside the launcher: it copies its own program over
// tmp_kel\install.exe whenever that file exists, or renames the folder away whenever it holds the
// launcher's files and puts a folder of its own there, its program as install.exe. Started, its program
// leaves a mark outside the launcher's reach.
TEST_F(Launcher, AnotherProgramNeverGetsItsOwnProgramStarted) {
  const std::string launcher = PackLauncher({SetupInfo("Dravix"), Probe("install.exe"),
                                             {"helper.dll", sample_data::BinaryLike(300000), std::nullopt}});
  const std::string intruded = scratch_ / "intruded";
  // The variable is set in this process, so the processes started from here inherit it: the other
  // program, the launcher, and what the launcher starts.
  SetEnvironmentVariableA("KEL_INTRUDED", intruded.c_str());
  // The other program runs once for each of its two modes.
  for (const std::string mode : {"file", "folder"}) {
    const std::string stop = scratch_ / ("stop-" + mode);
    std::string commandLine =
        "\"" + BuildFolder() + "intruder.exe\" " + mode + " \"" + Folder() + "\" \"" + stop + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION intruder{};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &intruder));
    // After each run, the probe's logs and the other program's, in tmp_kel and wherever it went: the
    // next run deletes what is left in tmp_kel.
    std::vector<DWORD> codes;
    std::vector<std::string> probeRuns;
    for (int run = 0; run < 5; ++run) {
      // Each launch is tagged "run=N", so a probe's recorded command line shows which launch
      // started it.
      codes.push_back(Run(launcher, "auto=1 run=" + std::to_string(run)));
      Sleep(200);  // what was started has had time to leave its mark
      WIN32_FIND_DATAA found;
      // "tmp_kel*" has no backslash before the star, so it matches tmp_kel and every sibling whose
      // name starts with it, such as folders moved away.
      HANDLE search = FindFirstFileA((Folder() + "*").c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) continue;
      do {
        const std::string folder = scratch_ / found.cFileName;
        std::ifstream log(folder + "\\install.log");
        std::string commandLine;
        // The last blank-separated word of the first line is kept, for example "run=3" from
        // "\"...\\install.exe\" auto=1 run=3".
        if (std::getline(log, commandLine)) probeRuns.push_back(commandLine.substr(commandLine.rfind(' ') + 1));
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    // The stop file ends the other program, which leaves its count in the stop file's name plus
    // ".count".
    std::ofstream(stop) << "enough";
    WaitForSingleObject(intruder.hProcess, 30000);
    CloseHandle(intruder.hThread);
    CloseHandle(intruder.hProcess);
    int through = 0;
    // through stays 0 if the count file is missing, and the next check then fails.
    std::ifstream(stop + ".count") >> through;
    EXPECT_GT(through, 0) << mode << ": the other program was at work";
    EXPECT_FALSE(Exists(intruded)) << mode << ": its program was never started";
    int went = 0;
    for (size_t run = 0; run < codes.size(); ++run) {
      const bool started =
          std::find(probeRuns.begin(), probeRuns.end(), "run=" + std::to_string(run)) != probeRuns.end();
      // A launch with exit code 0 must have started the probe, and one with any other code must
      // have started nothing.
      EXPECT_EQ(started, codes[run] == 0) << mode << " run " << run << " ended with " << codes[run];
      went += codes[run] == 0;
    }
    // A launch that meets the other program holding a file past the launcher's patience fails, visibly and
    // safely: under Wine about one launch in five, in the emulated x86 lane at times every one. How many
    // went through is reported, not required.
    RecordProperty(mode + "_launches_through", went);
    DeleteFileA(intruded.c_str());
    // The folders moved away are removed as tmp_kel.0, tmp_kel.1 and so on, up to the other
    // program's count.
    for (int moved = 0; moved < through; ++moved) ScratchFolder::RemoveTree(Folder() + "." + std::to_string(moved));
    ScratchFolder::RemoveTree(Folder());
  }
  // A null value removes the variable from this process's environment.
  SetEnvironmentVariableA("KEL_INTRUDED", nullptr);
}

// Wine runs every program elevated, as an administrator's consent or a service would start it.
TEST_F(Launcher, AnElevatedLaunchKeepsItsFilesUntilItsSetupProgramEnds) {
  HANDLE token = nullptr;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // The token query stops the test unless this process is elevated, because the launcher it starts
  // is elevated only when this process is.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
  CloseHandle(token);
  ASSERT_TRUE(elevation.TokenIsElevated) << "these cases need the launcher to run elevated, as Wine runs it";

  // install.exe sleeps 2 s, writes install.done, then ends with 7: a launcher not packed to wait still
  // waits, to give its folder back, and ends with 0.
  const std::string launcher = PackLauncher({SetupInfo("Dravix"), Probe("install.exe"),
                                             {"install.sleep", Text("2000"), std::nullopt}, ExitCode("install", 7)});
  // A launcher without kLaunchWait still ends after install.done is written, but with 0 rather
  // than the probe's 7.
  EXPECT_EQ(Run(launcher, "auto=1"), 0u);
  EXPECT_TRUE(Exists(InFolder("install.done"))) << "it ended after its setup program";
  EXPECT_TRUE(Exists(InFolder("install.exe"))) << "its files stay";

  // A file that an earlier run left and that cannot be deleted would lie beside the setup program.
  HANDLE held = CreateFileA(InFolder("install.done").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The first run's install.log is removed, so the "nothing is started" check cannot find it.
  DeleteFileA(InFolder("install.log").c_str());
  ShownBox shown;
  // With no arguments the launcher asks first, so the confirmation is accepted before the error
  // box is read.
  EXPECT_EQ(Run(launcher, "", [&](DWORD process) { shown = ConfirmThenReadTheBox(process, true); }),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  EXPECT_EQ(shown.text,
            L"Le fichier \u00AB\u00A0install.done\u00A0\u00BB n'a pas pu \u00EAtre supprim\u00E9 du dossier :\r\n" +
                ScratchFolder::Wide(Folder()) + L"\r\n\r\n" + SystemText(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(ProbeLog("install", false).empty()) << "nothing is started";
}

// A run whose data stops decoding in the middle, its checkwords intact (a writer's fault, or damage made to
// look whole): that file and the run's files after it are not written, and nothing is started.
TEST_F(Launcher, ADamagedRunStartsNothingAndSaysWhichFile) {
  const std::vector<PackedFile> files = {SetupInfo("Dravix"), Probe("install.exe"),
                                         {"data.bin", sample_data::BinaryLike(300000), std::nullopt},
                                         {"after.txt", Text("after"), std::nullopt}};
  // Mode 7 puts every file in one run, so data.bin's damage also reaches after.txt.
  Bytes archive = WriteArchive(files, 7);
  const PayloadArchive view{archive.data(), static_cast<int32_t>(archive.size())};
  // Entries are inspected from index 0 until data.bin is found, and each one must be present along
  // the way.
  for (int32_t index = 0;; ++index) {
    ArchiveEntry entry;
    ASSERT_EQ(view.InspectEntry(index, &entry), EntryState::kPresent);
    char name[64];
    // Only the name is read, into 64 bytes; no data is decoded.
    view.ReadEntry(index, name, sizeof name, nullptr, 0, nullptr, nullptr);
    if (std::string(name) != "data.bin") continue;
    // The view hands out const pointers into the same buffer, so rebasing on archive.data() gives
    // a writable pointer to the same byte.
    uint8_t* stored = archive.data() + (entry.stored - archive.data());
    // One byte in the middle of the stored data is flipped with XOR 0x55.
    stored[entry.storedLength / 2] ^= 0x55;
    // The checkword is recomputed over the entry's fields and the bytes from offset + 24, then
    // written back little-endian at offset + 4, least significant byte first. That keeps the entry
    // check passing, so the damage surfaces only while decoding.
    const uint32_t checkword = EntryCheckword(entry.entrySize, entry.mode, entry.nameLength, entry.infoLength,
                                              archive.data() + entry.offset + 24);
    for (int k = 0; k < 4; ++k) archive[static_cast<size_t>(entry.offset + 4 + k)] = static_cast<uint8_t>(checkword >> (8 * k));
    break;
  }
  const std::string launcher = PackArchive(archive);
  for (const bool unattended : {true, false}) {
    ShownBox shown;
    EXPECT_EQ(Run(launcher, unattended ? "auto=1" : "",
                  [&](DWORD process) {
                    if (!unattended) shown = ConfirmThenReadTheBox(process, true);
                  }),
              1392u)
        << "unattended: " << unattended;
    // install.exe comes before data.bin in the run, so it is written whole.
    EXPECT_TRUE(Exists(InFolder("install.exe"))) << "the files before it are written";
    EXPECT_FALSE(Exists(InFolder("data.bin"))) << "no cut file";
    EXPECT_FALSE(Exists(InFolder("after.txt"))) << "nor the files after it in the run";
    EXPECT_TRUE(ProbeLog("install", false).empty()) << "nothing is started";
    if (!unattended) {
      EXPECT_EQ(shown.text, L"Le fichier \u00AB\u00A0" L"data.bin\u00A0\u00BB est endommag\u00E9 dans ce programme "
                            L"d'installation et n'a pas pu \u00EAtre \u00E9" L"crit dans le dossier :\r\n" +
                                ScratchFolder::Wide(Folder()) + L"\r\n\r\n" + SystemText(1392));
    }
  }
}

}  // namespace

namespace {

// What the confirmation dialog showed: its text and its two buttons.
struct Confirmation {
  // The confirmation's text, then its OK and Quit buttons.
  std::wstring text, ok, quit;
};

// A translation's text with its %1 filled in, as the launcher shows it.
std::wstring Translated(const char* code, LauncherText id, const std::wstring& value = L"") {
  // An unknown code, or a language without texts, gives a marker text that no dialog shows, so the
  // comparison fails and says why.
  const LauncherLanguage* language = LanguageByCode(code);
  if (!language || !language->texts) return L"(no texts for " + ScratchFolder::Wide(code) + L")";
  std::wstring text;
  // char16_t units are copied one at a time into wchar_t, which is 16 bits on Windows, so
  // surrogate pairs carry over unchanged.
  for (const char16_t* unit = language->texts[id]; *unit; ++unit) text.push_back(static_cast<wchar_t>(*unit));
  // Only the first %1 is replaced. For example "... %1" with L"Kelvin" gives "... Kelvin", and the
  // default empty value removes it.
  if (const size_t at = text.find(L"%1"); at != std::wstring::npos) text.replace(at, 2, value);
  return text;
}

// A product as it ships: folders three deep, names in Polish and Japanese, a path far over MAX_PATH under
// tmp_kel, an empty folder; an earlier run's files in the payload's folders.
std::vector<TreeFileIn> TreeProduct() {
  // 90 + 1 + 90 + 1 + 90 = 272 characters. With "/long.txt" the path is 281, which exceeds
  // MAX_PATH (260) below any tmp_kel.
  const std::string deep = std::string(90, 'd') + "/" + std::string(90, 'e') + "/" + std::string(90, 'f');
  return {
      {"setup.ist", Text("[Setup]\r\nInstall=Dravix\r\n"), 133100000000000000ull},
      {"install.exe", ReadBytes(BuildFolder() + "setup_probe.exe"), 133000000000000000ull},
      {"bin/app.dll", sample_data::BinaryLike(60000), 132000000000000000ull},
      {"bin/plugins/p.dll", sample_data::Mixed(40000), 131000000000000000ull},
      {Utf8(L"\u0141\u00F3d\u017A/\u65E5\u672C\u8A9E/\u8AAC\u660E\u66F8.txt"), sample_data::EnglishLikeText(30000),
       130000000000000000ull},
      {deep + "/long.txt", Text("far down"), 129000000000000000ull},
  };
}

// A tree's path (UTF-8, '/' between names) below a folder, in the long-path form.
std::wstring LongPath(const std::wstring& folder, const std::string& path) {
  // With -1 as the length, the count includes the terminator, so "bin/app.dll" gives 12 and the
  // string holds 11.
  const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length - 1 : 0), L'\0');
  // The second call writes all length units, terminator included, into the string's buffer, which
  // has room for one unit past its size.
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return L"\\\\?\\" + folder + L"\\" + wide;
}

TEST_F(Launcher, ATreeIsWrittenWholeIntoTmpKelAndByTheUnpackWord) {
  const std::vector<TreeFileIn> files = TreeProduct();
  // The tree also names an empty folder, "empty", which must be created.
  const std::string launcher = PackTree(files, {"empty"});
  // What an earlier run left in a folder of the payload, and in one it does not name.
  const std::wstring folder = ScratchFolder::Wide(Folder());
  // tmp_kel\bin\plugins is made in advance, so files can be planted in folders the payload names.
  wide_files::MakeFolders(scratch_.widePath(), {L"tmp_kel", L"bin", L"plugins"});
  // Files planted in folders the payload names must be gone before install.exe starts. The file in
  // "other", a folder the payload does not name, must stay.
  WriteWide(folder + L"\\bin\\version.dll", "planted beside the payload's DLLs");
  WriteWide(folder + L"\\bin\\plugins\\old.dll", "an earlier run's");
  wide_files::MakeFolders(folder, {L"other"});
  WriteWide(folder + L"\\other\\kept.txt", "a folder the payload does not name");

  EXPECT_EQ(Run(launcher, "auto=1 /S"), 0u);
  const std::vector<std::string> log = ProbeLog("install");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "\"" + InFolder("install.exe") + "\" auto=1 /S");
  EXPECT_GT(LongPath(folder, files.back().path).size(), 4u + 260u) << "a path over MAX_PATH under tmp_kel";
  for (const TreeFileIn& file : files) {
    EXPECT_EQ(ReadBytes(LongPath(folder, file.path)), file.data) << file.path;
    EXPECT_EQ(LastWrite(LongPath(folder, file.path)), *file.lastWrite) << file.path;
  }
  EXPECT_TRUE(Exists(folder + L"\\empty"));
  EXPECT_FALSE(Exists(folder + L"\\bin\\version.dll")) << "gone before the setup program started";
  EXPECT_FALSE(Exists(folder + L"\\bin\\plugins\\old.dll"));
  EXPECT_TRUE(Exists(folder + L"\\other\\kept.txt"));

  const std::wstring deploy = scratch_.widePath() + L"\\deploy \u0141\u00F3d\u017A";
  // The whole unpack word is quoted because the folder name contains a blank.
  EXPECT_EQ(Run(launcher, L"auto=1 \"kelexe:unpack=" + deploy + L"\""), 0u);
  for (const TreeFileIn& file : files) {
    EXPECT_EQ(ReadBytes(LongPath(deploy, file.path)), file.data) << file.path;
    EXPECT_EQ(LastWrite(LongPath(deploy, file.path)), *file.lastWrite) << file.path;
  }
  EXPECT_TRUE(Exists(deploy + L"\\empty"));
  EXPECT_TRUE(ProbeLog(deploy, "install", false).empty()) << "nothing is started";
}

TEST_F(Launcher, ACraftedTreeWritesNothingAndSaysTheInstallerIsDamaged) {
  // An index whose install.exe is named "..\\evil.exe", which kelpack's writer refuses to write: an
  // honest index with that name changed, and the honest run.
  const std::vector<TreeFileIn> files = {{"install.exe", Text("MZ"), std::nullopt},
                                         {"setup.ist", Text("Install=X"), std::nullopt}};
  Workers workers(1);
  const Bytes archive = WriteTreeArchive(files, {}, workers);
  // TreeIndexBytes gives the index before compression, so its bytes can be changed and then
  // encoded again.
  const std::vector<uint8_t> index = TreeIndexBytes(files, {});
  const std::string good = "install.exe", evil = "..\\evil.exe";
  const std::wstring log = scratch_.widePath() + L"\\crafted.log";
  std::vector<uint8_t> crafted = index;
  // The first "install.exe" in the index is replaced. Both names are 11 bytes, so the index keeps
  // its length and every offset in it.
  const auto at = std::search(crafted.begin(), crafted.end(), good.begin(), good.end());
  ASSERT_NE(at, crafted.end());
  std::copy(evil.begin(), evil.end(), at);
  std::vector<std::vector<uint8_t>> entries;
  // The changed index is encoded again as an LZMA2 entry, with its uncompressed size.
  entries.push_back(EntryOf(kModeTreeIndex, {}, {}, EncodeLzma2Data(crafted), crafted.size()));
  const PayloadArchive honest{archive.data(), static_cast<int32_t>(archive.size())};
  ArchiveEntry run;
  // Entry 1 of the honest archive is the run, copied byte for byte after the crafted index.
  ASSERT_EQ(honest.InspectEntry(1, &run), EntryState::kPresent);
  entries.push_back(std::vector<uint8_t>(archive.begin() + run.offset, archive.begin() + run.offset + run.entrySize));
  const std::string craftedLauncher = PackArchive(ArchiveOf(std::move(entries)));
  EXPECT_EQ(Run(craftedLauncher, L"auto=1 \"kelexe:log=" + log + L"\""), kPayloadDamaged);
  EXPECT_FALSE(Exists(scratch_ / "evil.exe")) << "nothing outside the folder";
  EXPECT_FALSE(Exists(Folder())) << "nor inside: the folder is not even made";
  const std::vector<std::string> lines = LaunchLog(log);
  ASSERT_GE(lines.size(), 2u);
  // rfind with position 0 tests for a prefix. The line checked is the second to last, since the
  // last is the exit code.
  EXPECT_EQ(lines[lines.size() - 2].rfind("failed (prepare)", 0), 0u) << lines[lines.size() - 2];
}

// The product's tree in a run cut into an entry every 64 KiB, as kelpack cuts one every 16 MiB.
Bytes TreeOfManyEntries(const std::vector<TreeFileIn>& files) {
  // Segments and reach of 64 KiB (65536 bytes) cut this small product into many entries, each one
  // smaller than a block.
  lzma_encoder::RunSettings settings = lzma_encoder::kRunSettings;
  settings.segmentSize = size_t{64} << 10;
  settings.reach = size_t{64} << 10;
  Workers workers(2);
  return WriteTreeArchive(files, {}, workers, {}, settings);
}

int EntriesOf(const Bytes& archive) {
  // Entries are counted while the walk reports them present, and counting stops at the first other
  // state.
  EntryWalk walk({archive.data(), static_cast<int32_t>(archive.size())});
  ArchiveEntry entry;
  int count = 0;
  while (walk.Next(&entry) == EntryState::kPresent) ++count;
  return count;
}

void WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
  // CREATE_ALWAYS replaces any file at the path, so a launcher or volume written again overwrites
  // the old one whole.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Every file below a folder (long-path form), by its path from there with '/' between names.
void FilesBelow(const std::wstring& folder, const std::string& prefix, std::vector<std::string>& paths) {
  WIN32_FIND_DATAW found;
  // The folder is given in long-path form, so the paths below it may exceed MAX_PATH.
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    // "." and ".." are skipped, so the recursion does not loop back up or into the same folder.
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The prefix grows by one folder name per level, for example "bin/" and then "bin/plugins/"
      // for p.dll.
      FilesBelow(folder + L"\\" + name, prefix + Utf8(name) + "/", paths);
    } else {
      paths.push_back(prefix + Utf8(name));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Adds tail launchers: the stub followed by a tree in blocks, possibly split over volume files
// beside the launcher.
class TailLauncher : public Launcher {
 protected:
  // A launcher whose tree follows its image in blocks of 64 KiB (tail_testing::MakeTailLauncher), its
  // later volumes written beside it.
  std::string PackTail(const std::vector<tail_testing::Volume>& volumes, const Bytes& trailer = {},
                       const std::function<void(Bytes&)>& spoil = nullptr, uint16_t launchOptions = 0) {
    // kTailBlockMin is the block size. trailer, spoil and launchOptions are handed to
    // MakeTailLauncher unchanged.
    const tail_testing::TailLauncher made = tail_testing::MakeTailLauncher(
        ReadBytes(BuildFolder() + KEL_LAUNCHER_STUB), volumes, kTailBlockMin, trailer, spoil, launchOptions);
    // The launcher file is VolumePath of the empty name, and each later volume is written beside
    // it under its own name.
    WriteFileBytes(VolumePath(u""), made.launcher);
    for (const tail_testing::Volume& volume : made.volumes) WriteFileBytes(VolumePath(volume.name), volume.bytes);
    return scratch_ / "tail launcher.exe";
  }
  // The launcher's file for an empty name, else a volume's beside it.
  std::wstring VolumePath(const std::u16string& name) const {
    // The volume name is copied unit by unit into wchar_t.
    return scratch_.widePath() + L"\\" + (name.empty() ? L"tail launcher.exe" : std::wstring(name.begin(), name.end()));
  }

  // Every file the launch left in a folder is a whole file of the product.
  void ExpectOnlyWholeFiles(const std::wstring& folder, const std::vector<TreeFileIn>& files, const char* what) {
    std::vector<std::string> paths;
    // Paths are collected relative to the folder, with '/' between names, in the same form as the
    // product's paths.
    FilesBelow(L"\\\\?\\" + folder, "", paths);
    for (const std::string& path : paths) {
      const auto file = std::find_if(files.begin(), files.end(), [&](const TreeFileIn& f) { return f.path == path; });
      // A file that is no product file fails the check, and one that is a product file must match
      // it byte for byte. A product file that is absent is not reported.
      if (file == files.end()) {
        ADD_FAILURE() << what << ": " << path << " is none of the product's";
      } else {
        EXPECT_EQ(ReadBytes(LongPath(folder, path)), file->data) << what << ": " << path;
      }
    }
  }
};

// The second volume's name; the cases build their file paths from it.
const std::u16string kSecondVolume = u"Dravix-1.0-Setup.002";

TEST_F(TailLauncher, ATreeAfterTheImageUnpacksByteForByte) {
  const std::vector<TreeFileIn> files = TreeProduct();
  const Bytes archive = TreeOfManyEntries(files);
  // More than 10 entries and more than 4 blocks, so the cuts below cross entries and blocks.
  ASSERT_GT(EntriesOf(archive), 10) << "a run of many entries";
  ASSERT_GT(archive.size(), 4u * kTailBlockMin) << "in several blocks";
  struct Case {
    const char* what;
    std::vector<size_t> cuts;
    Bytes trailer;
  } const cases[] = {
      {"in the launcher's own file", {}, {}},
      {"followed by what a signature would be", {}, Bytes(5000, 0x5A)},
      {"in two volumes, cut inside an entry", {archive.size() / 2 + 1}, {}},
      {"in three volumes, the last of one byte", {archive.size() / 3, archive.size() - archive.size() / 3 - 1}, {}},
  };
  const std::wstring folder = ScratchFolder::Wide(Folder());
  for (const Case& c : cases) {
    const std::string launcher =
        PackTail(tail_testing::CutIntoVolumes(archive, c.cuts, {kSecondVolume, u"Dravix-1.0-Setup.003"}), c.trailer);
    EXPECT_EQ(Run(launcher, "auto=1 /S"), 0u) << c.what;
    EXPECT_EQ(ProbeLog("install").size(), 2u) << c.what << ": install.exe started";
    for (const TreeFileIn& file : files) {
      EXPECT_EQ(ReadBytes(LongPath(folder, file.path)), file.data) << c.what << ": " << file.path;
      EXPECT_EQ(LastWrite(LongPath(folder, file.path)), *file.lastWrite) << c.what << ": " << file.path;
    }
    // install.log is deleted so the next case's ProbeLog waits for a new record.
    DeleteFileA(InFolder("install.log").c_str());
  }
  // The unpack word, the log and the plan read from the index before the question, from two volumes.
  const std::string launcher = PackTail(tail_testing::CutIntoVolumes(archive, {archive.size() / 2}, {kSecondVolume}));
  const std::wstring deploy = scratch_.widePath() + L"\\deploy";
  const std::wstring log = scratch_.widePath() + L"\\tail.log";
  // Both words are quoted whole. The launcher unpacks to deploy and logs to tail.log.
  EXPECT_EQ(Run(launcher, L"auto=1 \"kelexe:unpack=" + deploy + L"\" \"kelexe:log=" + log + L"\""), 0u);
  for (const TreeFileIn& file : files) EXPECT_EQ(ReadBytes(LongPath(deploy, file.path)), file.data) << file.path;
  const std::vector<std::string> lines = LaunchLog(log);
  // The log names the file with a backslash and its size, 60000, which is the size of bin/app.dll.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "wrote bin\\app.dll, 60000 bytes"), lines.end());
  EXPECT_EQ(lines.back(), "exit code 0");
  std::string asked;
  // Without auto=1 the launcher asks, with the product name read from setup.ist in the index.
  // Cancelling ends the launch with 0.
  EXPECT_EQ(Run(launcher, "",
                [&](DWORD process) {
                  HWND dialog = WaitForDialog(process);
                  asked = WindowText(GetDlgItem(dialog, 20));
                  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                }),
            0u);
  EXPECT_EQ(asked, "Ce programme va lancer l'installation de :\r\n\r\nDravix");

  // Packed to wait: install.exe's exit code, then what the run wrote removed, found in the index read
  // again from the launcher's files.
  std::vector<TreeFileIn> waited = files;
  // install.exitcode makes the probe end with 7.
  waited.push_back({"install.exitcode", Text("7"), std::nullopt});
  const Bytes waitedArchive = TreeOfManyEntries(waited);
  const std::string waiting =
      PackTail(tail_testing::CutIntoVolumes(waitedArchive, {waitedArchive.size() / 2}, {kSecondVolume}), {}, nullptr,
               kLaunchWait);
  EXPECT_EQ(Run(waiting, "auto=1"), 7u);
  EXPECT_EQ(ProbeLog("install").size(), 2u);
  // Once install.exe has ended, every file of the product, install.exe and install.exitcode
  // included, must be gone.
  for (const TreeFileIn& file : waited) EXPECT_FALSE(Exists(LongPath(folder, file.path))) << file.path;
}

TEST_F(TailLauncher, FilesThatAreNotTheOnesTheImageVouchesForFailTheLaunchAndStartNothing) {
  const std::vector<TreeFileIn> files = TreeProduct();
  const Bytes archive = TreeOfManyEntries(files);
  const std::vector<tail_testing::Volume> one = tail_testing::CutIntoVolumes(archive, {}, {});
  const std::vector<tail_testing::Volume> two = tail_testing::CutIntoVolumes(archive, {archive.size() / 2}, {kSecondVolume});
  const std::wstring launcherPath = VolumePath(u""), volumePath = VolumePath(kSecondVolume);
  // Flips the lowest bit of the launcher file's last byte.
  auto changeLastByte = [&] {
    Bytes bytes = ReadBytes(launcherPath);
    bytes.back() ^= 0x01;
    WriteFileBytes(launcherPath, bytes);
  };
  // Shrinks the file or grows it with zero bytes by change; for example -1 cuts one byte and 1
  // adds one.
  auto resize = [](const std::wstring& path, ptrdiff_t change) {
    Bytes bytes = ReadBytes(path);
    bytes.resize(static_cast<size_t>(static_cast<ptrdiff_t>(bytes.size()) + change), 0x00);
    WriteFileBytes(path, bytes);
  };
  // Builds a spoil function that writes value little-endian at position at in the tail handed to
  // it.
  auto setLittle32 = [](size_t at, uint32_t value) {
    return [=](Bytes& tail) {
      for (int i = 0; i < 4; ++i) tail[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
  };
  const std::string self = "tail launcher.exe", second = "Dravix-1.0-Setup.002";
  struct Case {
    const char* what;
    std::function<void()> make;
    DWORD exitCode;
    std::string file;  // the file the failure names
  } const cases[] = {
      {"a byte changed in the last block", [&] { PackTail(one); changeLastByte(); }, kPayloadDamaged, self},
      {"the launcher cut inside its payload", [&] { PackTail(one); resize(launcherPath, -100); }, ERROR_HANDLE_EOF,
       self},
      {"a volume missing", [&] { PackTail(two); DeleteFileW(volumePath.c_str()); }, ERROR_FILE_NOT_FOUND, second},
      {"a volume cut", [&] { PackTail(two); resize(volumePath, -1); }, ERROR_HANDLE_EOF, second},
      {"a volume longer", [&] { PackTail(two); resize(volumePath, 1); }, kPayloadDamaged, second},
      {"another launcher's volume of the same size",
       [&] {
         PackTail(two);
         Bytes foreign = two[1].bytes;
         std::reverse(foreign.begin(), foreign.end());
         WriteFileBytes(volumePath, foreign);
       },
       kPayloadDamaged, second},
      {"a block size that is no power of two", [&] { PackTail(one, {}, setLittle32(0, kTailBlockMin + 1)); },
       kPayloadDamaged, self},
      {"no volume", [&] { PackTail(one, {}, setLittle32(4, 0)); }, kPayloadDamaged, self},
      {"a digest short", [&] { PackTail(one, {}, [](Bytes& tail) { tail.resize(tail.size() - 1); }); },
       kPayloadDamaged, self},
      // The second volume's name starts at 36: the fixed part, the first volume's 10 bytes, its own 10.
      {"a volume named with a path", [&] { PackTail(two, {}, [](Bytes& tail) { tail[36] = '\\'; }); }, kPayloadDamaged,
       self},
      {"the first volume past the launcher's end", [&] { PackTail(one, {}, setLittle32(8, 0x7FFFFFF0)); },
       ERROR_HANDLE_EOF, self},
  };
  const std::wstring folder = ScratchFolder::Wide(Folder());
  const std::wstring log = scratch_.widePath() + L"\\failed.log";
  for (const Case& c : cases) {
    // Each case packs the launcher again and then damages it its own way.
    c.make();
    // The log is deleted so its last lines come from this run only.
    DeleteFileW(log.c_str());
    EXPECT_EQ(Run(scratch_ / self, L"auto=1 \"kelexe:log=" + log + L"\""), c.exitCode) << c.what;
    EXPECT_TRUE(ProbeLog("install", false).empty()) << c.what << ": nothing is started";
    const std::vector<std::string> lines = LaunchLog(log);
    ASSERT_GE(lines.size(), 2u) << c.what;
    const std::string& failed = lines[lines.size() - 2];
    // The second-to-last line must begin with "failed (prepare) ", then the file the case names,
    // then " in ".
    EXPECT_EQ(failed.rfind("failed (prepare) " + c.file + " in ", 0), 0u) << c.what << ": " << failed;
    // The same line must give the exit code as the error number.
    EXPECT_NE(failed.find(": error " + std::to_string(c.exitCode) + ", "), std::string::npos) << c.what << ": " << failed;
    ExpectOnlyWholeFiles(folder, files, c.what);
    // The second volume is deleted, so a later one-volume case cannot find it beside the launcher.
    DeleteFileW(volumePath.c_str());
  }
}

TEST_F(TailLauncher, TheFailureNamesTheFileBeforeTheQuestionOrAfterIt) {
  const std::vector<TreeFileIn> files = TreeProduct();
  const Bytes archive = TreeOfManyEntries(files);
  struct Case {
    const char* what;
    std::vector<size_t> cuts;
    bool removeVolume;  // else the launcher's last byte changes
    bool asked;
    std::wstring file;
    DWORD error;
  } const cases[] = {
      {"a volume missing: before the question", {archive.size() / 2}, true, false, L"Dravix-1.0-Setup.002",
       ERROR_FILE_NOT_FOUND},
      {"a changed byte: once the files are being written", {}, false, true, L"tail launcher.exe", kPayloadDamaged},
  };
  for (const Case& c : cases) {
    const std::string launcher = PackTail(tail_testing::CutIntoVolumes(archive, c.cuts, {kSecondVolume}));
    // A missing volume makes the launch fail before the question, so nothing is confirmed. A
    // changed last byte is found only while files are written, so the confirmation is accepted
    // first.
    if (c.removeVolume) {
      DeleteFileW(VolumePath(kSecondVolume).c_str());
    } else {
      Bytes bytes = ReadBytes(VolumePath(u""));
      // Flips the high bit of the launcher file's last byte.
      bytes.back() ^= 0x80;
      WriteFileBytes(VolumePath(u""), bytes);
    }
    ShownBox shown;
    EXPECT_EQ(Run(launcher, "", [&](DWORD process) { shown = ConfirmThenReadTheBox(process, c.asked); }), c.error)
        << c.what;
    // The message gives the named file's full path beside the launcher, then the system's text for
    // the exit code.
    EXPECT_EQ(shown.text, L"L'installation n'a pas pu \u00EAtre pr\u00E9par\u00E9" L"e.\r\n\r\n" + scratch_.widePath() +
                              L"\\" + c.file + L"\r\n\r\n" + SystemText(c.error))
        << c.what;
    EXPECT_TRUE(ProbeLog("install", false).empty()) << c.what;
  }
}

}  // namespace

TEST_F(Launcher, ThePublishersTitleCaptionsItsWindowAndItsMessages) {
  LauncherResources titled;
  // The title is given in UTF-16 and read back through the wide window calls.
  titled.title.emplace(u"Kelvin Tools 2.0 \u0141\u00F3d\u017A \u6F22");
  const std::wstring title = L"Kelvin Tools 2.0 \u0141\u00F3d\u017A \u6F22";
  // With no setup.ist the first dialog is the message box, so its caption and the main window's
  // title can be read together.
  const std::string launcher = PackLauncher({{"readme.txt", Text("nothing to install"), std::nullopt}}, titled);
  std::wstring caption, windowTitle;
  EXPECT_EQ(Run(launcher, "",
                [&](DWORD process) {
                  HWND box = WaitForDialog(process);
                  ASSERT_NE(box, nullptr);
                  caption = WideWindowText(box);
                  windowTitle = WideWindowText(FindWindowA("OW_MAIN", nullptr));
                  PostMessageA(box, WM_COMMAND, IDOK, 0);
                }),
            0u);
  EXPECT_EQ(caption, title);
  EXPECT_EQ(windowTitle, title);

  // A failure's message, too.
  const std::string cannotStart = PackLauncher({SetupInfo("Kelvin"), {"install.exe", Text("not a program"),
                                                                      std::nullopt}}, titled);
  ShownBox shown;
  // Only the caption is checked here, not the exit code.
  Run(cannotStart, "", [&](DWORD process) { shown = ConfirmThenReadTheBox(process, true); });
  EXPECT_EQ(shown.caption, title);
}

// Wine takes the user's language from LANG when a program starts, and a launcher started from here from
// this program's: CTest runs this case again under German, Japanese, Polish and English.
TEST_F(Launcher, ItSpeaksTheUsersLanguageOrTheOneItsPublisherChose) {
  const LANGID user = GetUserDefaultUILanguage();
  const char* userCode = "en";
  // A language matches exactly, or by its primary language in the low 10 bits. A later match in
  // the list replaces an earlier one, and "en" remains when nothing matches.
  for (const LauncherLanguage& language : LauncherLanguages())
    if (language.id == user || (language.id & 0x3FF) == (user & 0x3FF)) userCode = language.code;
  if ((user & 0x3FF) == 0x04 && user != 0x0804) userCode = "en";  // no Traditional Chinese texts
  LauncherResources automatic;
  automatic.language = kLanguageAuto;
  // The automatic launcher carries the texts of every language that has them.
  for (const LauncherLanguage& language : LauncherLanguages())
    if (language.texts) automatic.texts[language.id] = TextsResourceData(language);
  LauncherResources french;
  french.language = kLanguageFrench;
  LauncherResources german;
  german.language = 0x0407;
  german.texts[0x0407] = TextsResourceData(*LanguageByCode("de"));
  // Split for the same reason as "donn\xE9" "es": 'd' is a hex digit and would extend the escape.
  const std::vector<PackedFile> files = {SetupInfo("Kelvin \xC9" "dition"), Probe("install.exe")};
  const std::wstring product = L"Kelvin \u00C9" L"dition";
  // For "fr" the expected texts are spelled out. For other languages they come from the tables,
  // with the product name in %1. The OK button reads "OK" in every case.
  const auto in = [&](const char* code) {
    if (std::string(code) == "fr")
      return Confirmation{L"Ce programme va lancer l'installation de :\r\n\r\n" + product, L"OK", L"Quitter"};
    return Confirmation{Translated(code, kTextConfirm, product), L"OK", Translated(code, kTextQuit)};
  };
  struct Case {
    const char* what;
    const LauncherResources* resources;
    Confirmation expected;
  } const cases[] = {
      {"the user's language, else English", &automatic, in(userCode)},
      {"French, chosen by the publisher", &french, in("fr")},
      {"German, chosen by the publisher", &german, in("de")},
  };
  for (const Case& c : cases) {
    Confirmation shown;
    EXPECT_EQ(Run(PackLauncher(files, *c.resources), "",
                  [&](DWORD process) {
                    HWND dialog = WaitForDialog(process);
                    ASSERT_NE(dialog, nullptr);
                    shown = {WideWindowText(GetDlgItem(dialog, 20)), WideWindowText(GetDlgItem(dialog, IDOK)),
                             WideWindowText(GetDlgItem(dialog, IDCANCEL))};
                    // Cancelling ends each launch with 0 before anything is extracted.
                    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                  }),
              0u);
    EXPECT_EQ(shown.text, c.expected.text) << c.what << ", user language " << std::hex << user;
    EXPECT_EQ(shown.ok, c.expected.ok) << c.what;
    EXPECT_EQ(shown.quit, c.expected.quit) << c.what;
  }

  // A failure, told in the launcher's language under the stamp's title (the publisher gave none).
  const std::string cannotStart =
      PackLauncher({SetupInfo("Kelvin"), {"install.exe", Text("not a program"), std::nullopt}}, german);
  ShownBox box;
  Run(cannotStart, "", [&](DWORD process) { box = ConfirmThenReadTheBox(process, true); });
  // Passing L"%1" as the value keeps %1 in place, so find gives the length of the text before it.
  // Only that fixed part is compared with the box's text.
  const std::wstring start = Translated("de", kTextStartFailed, L"%1");
  EXPECT_EQ(box.text.substr(0, start.find(L"%1")), start.substr(0, start.find(L"%1"))) << Utf8(box.text);
  // The german resources give no title, so the caption stays the stub's own.
  EXPECT_EQ(box.caption, L"Virelo Informatique. Dravix 1.0a");
}

TEST_F(Launcher, ALauncherWithoutThePublishersResourcesSpeaksFrenchWhateverTheUsersLanguage) {
  const std::string launcher = PackLauncher({SetupInfo("Dravix Demo"), Probe("install.exe")});
  std::wstring text, quit, title;
  // The exit code is not checked; only what the dialog shows.
  Run(launcher, "", [&](DWORD process) {
    HWND dialog = WaitForDialog(process);
    ASSERT_NE(dialog, nullptr);
    text = WideWindowText(GetDlgItem(dialog, 20));
    quit = WideWindowText(GetDlgItem(dialog, IDCANCEL));
    title = WideWindowText(FindWindowA("OW_MAIN", nullptr));
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(text, L"Ce programme va lancer l'installation de :\r\n\r\nDravix Demo");
  EXPECT_EQ(quit, L"Quitter");
  EXPECT_EQ(title, L"Virelo Informatique. Dravix 1.0a");
}

TEST_F(Launcher, TheDialogGrowsForALongTextAndALongName) {
  LauncherResources german;
  german.language = 0x0407;
  german.texts[0x0407] = TextsResourceData(*LanguageByCode("de"));
  struct Layout {
    RECT text, ok, quit, frame;
  };
  // Where the confirmation's parts are, in screen coordinates.
  const auto layout = [&](const std::string& product) {
    Layout shown{};
    Run(PackLauncher({SetupInfo(product), Probe("install.exe")}, german), "", [&](DWORD process) {
      HWND dialog = WaitForDialog(process);
      ASSERT_NE(dialog, nullptr);
      GetWindowRect(GetDlgItem(dialog, 20), &shown.text);
      GetWindowRect(GetDlgItem(dialog, IDOK), &shown.ok);
      GetWindowRect(GetDlgItem(dialog, IDCANCEL), &shown.quit);
      GetWindowRect(dialog, &shown.frame);
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    return shown;
  };
  const auto height = [](const RECT& r) { return r.bottom - r.top; };
  const auto width = [](const RECT& r) { return r.right - r.left; };
  const Layout small = layout("Kelvin");
  // Words of which no two share a line: more lines than the template has room for.
  const Layout lines = layout("Systemverwaltungswerkzeugkasten Datenbankadministrationspakete "
                              "Systemverwaltungswerkzeugkasten Datenbankadministrationspakete");
  // A single word longer than a line widens both the text and the dialog.
  const Layout word = layout("KelvinWerkzeugsammlungF\xFCrDatenbankadministratorenUndSystemverwaltungsfachleute");
  EXPECT_GT(height(lines.text), height(small.text)) << "more lines, a taller text area";
  EXPECT_GT(height(lines.frame), height(small.frame));
  EXPECT_EQ(width(lines.frame), width(small.frame));
  EXPECT_GT(width(word.text), width(small.text)) << "a word longer than the line, a wider one";
  EXPECT_GT(width(word.frame), width(small.frame));
  // In every layout the buttons stay below the text and everything stays inside the dialog.
  for (const Layout* shown : {&small, &lines, &word}) {
    EXPECT_GE(shown->ok.top, shown->text.bottom) << "the buttons stay under the text";
    EXPECT_LE(shown->ok.bottom, shown->frame.bottom) << "and inside the dialog";
    EXPECT_LE(shown->quit.right, shown->frame.right);
    EXPECT_LE(shown->text.right, shown->frame.right);
  }
}

TEST_F(Launcher, TheExtractionDialogShowsItsProgressAndAnswersWhileItUnpacks) {
  // Many files: long enough to watch, written one by one as a product's are.
  std::vector<PackedFile> files = {SetupInfo("Dravix"), Probe("install.exe")};
  uint32_t seed = 7;
  // 3000 files × 16384 pseudo-random bytes is 49,152,000 bytes. Mode 0 writes them one by one,
  // long enough to watch the progress.
  for (int i = 0; i < 3000; ++i) {
    Bytes data(16384);
    for (uint8_t& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    files.push_back({"data" + std::to_string(i) + ".bin", data, std::nullopt});
  }
  const std::string launcher = PackLauncher(files, {}, 0);
  std::wstring text;
  std::vector<int> positions;
  bool answered = true;
  EXPECT_EQ(Run(launcher, "auto=1",
                [&](DWORD process) {
                  HWND bar = nullptr;
                  // Up to 400 × 25 ms = 10 s for a dialog with control 30, taken as the progress
                  // bar. The text of control 20 is read at the same time.
                  for (int tries = 0; tries < 400 && !bar; ++tries) {
                    if (HWND dialog = DialogOf(process)) {
                      bar = GetDlgItem(dialog, 30);
                      if (bar) text = WideWindowText(GetDlgItem(dialog, 20));
                    }
                    if (!bar) Sleep(25);
                  }
                  ASSERT_NE(bar, nullptr) << "a progress bar";
                  HWND dialog = GetParent(bar);
                  // While the bar exists, the dialog gets WM_NULL with a 1 s limit. A failure
                  // counts as unanswered only if the bar still exists afterwards, since the dialog
                  // closing during the call fails it as well.
                  while (IsWindow(bar)) {
                    DWORD_PTR result = 0;
                    if (IsWindow(dialog) &&
                        !SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) && IsWindow(bar))
                      answered = false;
                    // A position is kept only if the bar still exists after the call, because the
                    // reply of a destroyed window would break the sorted check.
                    const LRESULT position = SendMessageW(bar, PBM_GETPOS, 0, 0);
                    if (IsWindow(bar)) positions.push_back(static_cast<int>(position));
                    Sleep(100);
                  }
                }),
            0u);
  EXPECT_EQ(text, L"... pr\u00E9paration de l'installation ...");
  EXPECT_TRUE(answered) << "the dialog answered within a second every time";
  ASSERT_GE(positions.size(), 2u) << "the unpacking was watched";
  // The positions may repeat but never go down.
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_LT(positions.front(), positions.back()) << "the bar grows";
  EXPECT_LE(positions.back(), 1000);
  EXPECT_EQ(ProbeLog("install").size(), 2u);
}


TEST_F(Launcher, UnpackingWritesEveryFileWithItsTimeIntoTheFolderAndStartsNothing) {
  const std::vector<PackedFile> payload = {
      SetupInfo("Dravix"), Probe("AutoInst_go.exe"), Probe("install.exe"),
      {"donn\xE9" "es.txt", sample_data::EnglishLikeText(300000), 131000000000000000ull},
      {"empty.txt", {}, 130000000000000000ull}, {"..\\outside.txt", Text("never written"), std::nullopt}};
  const std::wstring scratch = scratch_.widePath();
  // A folder of the administrator's: a file the payload does not hold, and an older one that it does.
  const std::wstring existing = scratch + L"\\existing";
  CreateDirectoryW(existing.c_str(), nullptr);
  WriteWide(existing + L"\\other.txt", "the administrator's");
  WriteWide(existing + L"\\empty.txt", "an older copy");
  // A folder whose name has characters outside code page 1252.
  const std::wstring foreign = scratch + L"\\\u0141ukasz \u03A9mega";
  struct Case {
    std::wstring arguments, folder;
  } const cases[] = {
      {L"kelexe:unpack=deploy\\new", scratch + L"\\deploy\\new"},  // relative; the folders above it are made
      {L"/S \"kelexe:unpack=" + existing + L"\"", existing},
      {L"auto=1 kelexe:unpack=\"" + foreign + L"\\\"", foreign},
  };
  // Mode 7 is one run and mode 4 writes file by file.
  for (const uint32_t mode : {7u, 4u}) {  // one run, and file by file
    const std::string launcher = PackLauncher(payload, {}, mode);
    for (const Case& c : cases) {
      const std::string shown = Utf8(c.arguments) + ", mode " + std::to_string(mode);
      EXPECT_EQ(Run(launcher, c.arguments), 0u) << shown;
      for (const PackedFile& file : payload) {
        const std::wstring path = c.folder + L"\\" + ScratchFolder::Wide(file.name);
        // For a name with a backslash the path lands outside the folder, and nothing may exist
        // there.
        if (file.name.find('\\') != std::string::npos) {
          EXPECT_FALSE(Exists(path)) << "a name with a path is skipped: " << shown;
          continue;
        }
        EXPECT_EQ(ReadBytes(path), file.data) << file.name << ", " << shown;
        if (file.lastWrite) {
          EXPECT_EQ(LastWrite(path), *file.lastWrite) << file.name << ", " << shown;
        }
      }
      EXPECT_TRUE(ProbeLog(c.folder, "install", false).empty()) << "nothing is started: " << shown;
      EXPECT_TRUE(ProbeLog(c.folder, "AutoInst_go", false).empty()) << shown;
      // Any file still carrying the prefix "~kelexe" would be a write that was never finished.
      EXPECT_TRUE(FilesIn(c.folder, L"~kelexe").empty()) << "no file left under its writing name: " << shown;
      EXPECT_FALSE(Exists(Folder())) << "nothing goes to the temporary folder: " << shown;
    }
  }
  EXPECT_EQ(ReadBytes(existing + L"\\other.txt"), Text("the administrator's")) << "what was there stays";
}

TEST_F(Launcher, UnpackingOntoAFullVolumeKeepsTheOldFileAndSaysSo) {
  SmallVolumeFolder volume(::testing::UnitTest::GetInstance()->current_test_info()->name());
  ASSERT_TRUE(volume.ready) << volume.problem;
  const std::wstring folder = volume.path + L"\\unpacked";
  CreateDirectoryW(folder.c_str(), nullptr);
  // The old data.bin must survive a new one that does not fit.
  WriteWide(folder + L"\\data.bin", "the old data");
  // A file that fits beside the old one, then one that does not.
  const std::string launcher =
      PackLauncher({SetupInfo("Dravix"), {"data.bin", sample_data::Zeros(2000000), std::nullopt}});
  const std::wstring log = scratch_.widePath() + L"\\unpack.log";
  for (const bool unattended : {true, false}) {
    ShownBox shown;
    const std::wstring arguments = std::wstring(unattended ? L"auto=1 " : L"") + L"\"kelexe:unpack=" + folder +
                                   L"\" \"kelexe:log=" + log + L"\"";
    EXPECT_EQ(Run(launcher, arguments,
                  [&](DWORD process) {
                    // An unpack launch asks nothing, so only the error box is awaited.
                    if (!unattended) shown = ConfirmThenReadTheBox(process, false);
                  }),
              static_cast<DWORD>(ERROR_DISK_FULL))
        << "unattended: " << unattended;
    EXPECT_EQ(ReadBytes(folder + L"\\data.bin"), Text("the old data")) << "replaced only by a whole file";
    // Only the old data.bin and the setup.ist that fit remain.
    EXPECT_EQ(FilesIn(folder), (std::vector<std::wstring>{L"data.bin", L"setup.ist"})) << "no cut file is left";
    if (!unattended) {
      EXPECT_EQ(shown.text, L"Le fichier \u00AB\u00A0" L"data.bin\u00A0\u00BB n'a pas pu \u00EAtre \u00E9"
                            L"crit dans le dossier :\r\n" + folder + L"\r\n\r\n" + SystemText(ERROR_DISK_FULL));
    }
  }
  const std::vector<std::string> lines = LaunchLog(log);
  const std::string failed = "failed (write) data.bin in " + Utf8(folder) + ": error 112, " +
                             Utf8(SystemText(ERROR_DISK_FULL));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), failed), 2) << "each launch logs the file and the error";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "exit code 112"), 2);
}

TEST_F(Launcher, TheLogNamesEveryFileTheProgramStartedAndTheExitCode) {
  LauncherResources wait;
  wait.launchOptions = kLaunchWait;
  const PackedFile data{"donn\xE9" "es.txt", Text("product data"), std::nullopt};
  const std::string launcher =
      PackLauncher({SetupInfo("Dravix"), Probe("install.exe"), ExitCode("install", 5), data,
                    {"..\\evil.txt", Text("e"), std::nullopt}},
                   wait);
  // Relative to the folder the launcher starts in, with a blank; appended to what is there.
  const std::wstring log = scratch_.widePath() + L"\\setup log.txt";
  // A line written beforehand shows that the launcher appends, since the log's first line is "(no
  // time) an earlier line".
  WriteWide(log, "an earlier line\r\n");
  // The log word is relative to the scratch folder and quoted because of the blank.
  EXPECT_EQ(Run(launcher, L"auto=1 \"kelexe:log=setup log.txt\" /S"), 5u);
  const std::string folder = Folder();
  const std::string program = InFolder("install.exe");
  const std::vector<std::string> lines = LaunchLog(log);
  // "12 bytes" is the length of "product data", and install.exitcode holds the single byte "5".
  // The packed name's 0xE9 is logged as UTF-8, and the start line gives the program's path
  // unquoted, followed by the arguments.
  const std::vector<std::string> expected = {
      "(no time) an earlier line",
      "launcher " + Utf8(ScratchFolder::Wide(scratch_ / "setup launcher.exe")) + ", kelexe " KEL_VERSION " " +
          (sizeof(void*) == 8 ? "x64" : "x86"),
      "command line \"" + Utf8(ScratchFolder::Wide(scratch_ / "setup launcher.exe")) +
          "\" auto=1 \"kelexe:log=setup log.txt\" /S",
      "folder " + folder,
      "wrote setup.ist, " + std::to_string(SetupInfo("Dravix").data.size()) + " bytes",
      "wrote install.exe, " + std::to_string(ReadBytes(BuildFolder() + "setup_probe.exe").size()) + " bytes",
      "wrote install.exitcode, 1 bytes",
      "wrote donn\xC3\xA9" "es.txt, 12 bytes",
      "skipped ..\\evil.txt: not a plain file name",
      "start " + program + " auto=1 \"kelexe:log=setup log.txt\" /S",
      "ended with exit code 5",
      "exit code 5",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(Launcher, TheLogOfALaunchWhoseProgramCannotStartNamesItAndTheError) {
  const std::string launcher = PackLauncher({SetupInfo("Dravix"), {"install.exe", Text("not a program"), std::nullopt}});
  const std::wstring log = scratch_.widePath() + L"\\failed.log";
  const DWORD code = Run(launcher, L"auto=1 \"kelexe:log=" + log + L"\"");
  EXPECT_NE(code, 0u);
  const std::vector<std::string> lines = LaunchLog(log);
  ASSERT_GE(lines.size(), 2u);
  // The second-to-last line names the program, the folder and the exit code as the error; the last
  // line repeats the code.
  EXPECT_EQ(lines[lines.size() - 2], "failed (start) install.exe in " + Folder() + ": error " + std::to_string(code) +
                                         ", " + Utf8(SystemText(code)));
  EXPECT_EQ(lines.back(), "exit code " + std::to_string(code));

  // A log that cannot be written changes nothing.
  const std::string good = PackLauncher({SetupInfo("Dravix"), Probe("install.exe")});
  // A log under a folder that does not exist cannot be written, yet the launch still ends with 0
  // and starts install.exe.
  EXPECT_EQ(Run(good, L"auto=1 \"kelexe:log=" + scratch_.widePath() + L"\\missing folder\\x.log\""), 0u);
  EXPECT_EQ(ProbeLog("install").size(), 2u) << "the launch went on";
}

TEST_F(Launcher, ItListsItsWordsWhenAskedOrWhenAWordIsUnclear) {
  const std::string launcher = PackLauncher({SetupInfo("Dravix"), Probe("install.exe")});
  struct Case {
    const wchar_t* arguments;
    DWORD exitCode;
    bool box;
  } const cases[] = {
      {L"kelexe:help", 0, true},
      {L"KELEXE:HELP auto=1", 0, true},  // asked for: shown even unattended
      {L"kelexe:unpack=", ERROR_INVALID_PARAMETER, true},
      {L"auto=1 kelexe:extract=x", ERROR_INVALID_PARAMETER, false},
  };
  for (const Case& c : cases) {
    ShownBox shown;
    EXPECT_EQ(Run(launcher, c.arguments,
                  [&](DWORD process) {
                    // The box listing the words is the first dialog, so there is no confirmation
                    // to accept.
                    if (c.box) shown = ConfirmThenReadTheBox(process, false);
                  }),
              c.exitCode)
        << Utf8(c.arguments);
    if (c.box) {
      // The text must begin with the heading; rfind at position 0 tests for a prefix.
      EXPECT_EQ(shown.text.rfind(L"Ce programme comprend ces mots sur sa ligne de commande :", 0), 0u) << Utf8(c.arguments);
      for (const wchar_t* word : {L"kelexe:unpack=DOSSIER", L"kelexe:log=FICHIER", L"kelexe:help", L"auto=1"})
        EXPECT_NE(shown.text.find(word), std::wstring::npos) << Utf8(word);
    }
    // No case may create tmp_kel.
    EXPECT_FALSE(Exists(Folder())) << "nothing is unpacked: " << Utf8(c.arguments);
  }
}
