/*
 * Tests MAIN in-process and, for whole-process behaviour, through gui_probe.exe started from the
 * test program's folder. Listener records the wParam of each registered message it gets.
 * ProtocolApplication records protocol requests instead of acting on them. Both write into g_seen,
 * which each fixture test clears. The process tests start the probe with a command word and wait
 * up to 20 seconds for it to end. The single-instance test then reads back the file the first
 * instance writes.
 */
#include "framework/application.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/clock.h"
#include "windows/main_fenetre.h"
#include "windows/testing/gui_test_support.h"

namespace {

std::vector<std::string> g_seen;

// A plain top-level window that records the application messages it is sent.
class Listener : public FENETRE {
 public:
  Listener() : FENETRE(nullptr, "listener") { style = WS_OVERLAPPEDWINDOW; }
  void OnOtherMsg(MSG_INFO& message) override {
    // Registered message numbers start at 0xC000, so only those are recorded; every message still
    // goes on to FENETRE's handling.
    if (message.message >= 0xC000) g_seen.push_back(std::to_string(message.wParam));
    FENETRE::OnOtherMsg(message);
  }
};

class ProtocolApplication : public TestApplication {
 public:
  void ActivateMainWindow(LPARAM value) override { g_seen.push_back("activate " + std::to_string(value)); }
  void ReceiveHandOver(LPARAM value) override { g_seen.push_back("hand-over " + std::to_string(value)); }
};

class Application : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWindowClasses();
    g_seen.clear();
  }
  void TearDown() override { DrainMessages(); }
};

TEST_F(Application, ConstructionAndTheCurrentApplication) {
  EXPECT_EQ(CurrentApplication(), nullptr);
  {
    const std::string longName(100, 'n');
    MAIN application(longName.c_str(), GetModuleHandleA(nullptr), nullptr, "args", SW_SHOW);
    EXPECT_EQ(CurrentApplication(), &application);
    EXPECT_EQ(CurrentInstance(), &application);
    EXPECT_EQ(CurrentInstanceHandle(), GetModuleHandleA(nullptr));
    // Of the 100 characters given, the name field keeps 79 plus the terminator, while the message
    // number comes from all 100.
    EXPECT_EQ(std::string(application.name), std::string(79, 'n'));
    EXPECT_STREQ(ApplicationName(), application.name);
    EXPECT_EQ(application.messageNumber(), RegisterWindowMessageA(longName.c_str()));
    EXPECT_EQ(application.exitCode, 0);
    EXPECT_EQ(application.ActivateShowCommand(), SW_SHOW);
    EXPECT_EQ(application.WantsSingleInstance(), 0);
  }
  EXPECT_EQ(CurrentApplication(), nullptr);
  EXPECT_EQ(CurrentInstance(), nullptr);
}

TEST_F(Application, TheCommandLineCopyKeeps511Characters) {
  const std::string longLine(600, 'c');
  KeepCommandLine(longLine.c_str());
  EXPECT_EQ(std::string(CommandLineCopy()), std::string(511, 'c'));
  KeepCommandLine("auto=1");
  EXPECT_STREQ(CommandLineCopy(), "auto=1");
}

TEST_F(Application, TheSingleInstanceProtocol) {
  ProtocolApplication application;
  application.mainWindow = new MAIN_FENETRE("protocol");
  ASSERT_NE(application.mainWindow->Create(), nullptr);
  const HWND own = application.mainWindow->hwnd;
  auto* listener = new Listener;
  ASSERT_NE(listener->Create(), nullptr);
  const auto send = [&](WPARAM request, HWND from) {
    MSG_INFO record{own, application.messageNumber(), request, reinterpret_cast<LPARAM>(from), 0, false};
    application.Receive(record);
  };

  // The first query carries the application's own window and gets no reply; the second carries the
  // listener, which receives wParam 256, recorded as "256".
  send(0xFFFF, own);
  send(0xFFFF, listener->hwnd);
  EXPECT_EQ(g_seen, std::vector<std::string>{"256"}) << "a reply to another instance, none to itself";

  send(256, own);
  EXPECT_EQ(application.otherInstance, nullptr) << "a reply from the receiving window itself is not another instance";
  send(256, listener->hwnd);
  EXPECT_EQ(application.otherInstance, listener->hwnd);

  g_seen.clear();
  // Requests 1 and 2 pass lParam through unchanged: 5 to ActivateMainWindow, 6 to ReceiveHandOver.
  MSG_INFO activate{own, application.messageNumber(), 1, 5, 0, false};
  application.Receive(activate);
  MSG_INFO handOver{own, application.messageNumber(), 2, 6, 0, false};
  application.Receive(handOver);
  // Codes next to the real ones reach the default case and record nothing.
  for (WPARAM ignored : {0, 3, 255, 257, 0xFFFE}) send(ignored, listener->hwnd);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"activate 5", "hand-over 6"}));

  // The main window hands the application's message to the application before its own dispatch.
  g_seen.clear();
  // A real SendMessageA to the main window returns 0 and records the hand-over with 9.
  EXPECT_EQ(SendMessageA(own, application.messageNumber(), 2, 9), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"hand-over 9"});

  DestroyWindow(listener->hwnd);
  DestroyWindow(own);
  delete application.mainWindow;
  application.mainWindow = nullptr;
}

TEST_F(Application, IdleWaitPumpsAndWaits) {
  TestApplication application;
  auto* window = new Listener;
  ASSERT_NE(window->Create(), nullptr);
  const UINT probe = RegisterWindowMessageA("KelExe idle probe");
  PostMessageA(window->hwnd, probe, 1, 0);
  application.IdleWait(0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"1"}) << "IdleWait (0) pumps once";

  PostMessageA(window->hwnd, probe, 2, 0);
  const uint32_t start = ClockMillis();
  application.IdleWait(100);
  // Unsigned subtraction, so a clock wrap between the two readings still gives the elapsed time.
  EXPECT_GE(ClockMillis() - start, 100u);
  EXPECT_EQ(g_seen.back(), "2");
  DestroyWindow(window->hwnd);
}

TEST_F(Application, AQuitTakenByPumpMessagesEndsTheLoopAtTheNextMessage) {
  TestApplication application;
  auto* window = new Listener;
  ASSERT_NE(window->Create(), nullptr);
  const UINT probe = RegisterWindowMessageA("KelExe idle probe");
  PostQuitMessage(3);
  PostMessageA(window->hwnd, probe, 7, 0);
  // PumpMessages takes both the quit and the probe and keeps going after the quit.
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_TRUE(QuitSeen());
  EXPECT_EQ(g_seen, std::vector<std::string>{"7"}) << "pumping goes on after the quit message";
  PostMessageA(window->hwnd, probe, 8, 0);
  application.MessageLoop();  // returns at this next message, without dispatching it
  EXPECT_EQ(g_seen, std::vector<std::string>{"7"});
  DestroyWindow(window->hwnd);
}

// The test program's own folder, where the probe application is built beside it.
std::string ProbePath() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  // With no backslash, find_last_of gives npos, npos + 1 is 0, and the bare file name is used.
  return folder.substr(0, folder.find_last_of('\\') + 1) + "gui_probe.exe";
}

struct Process {
  HANDLE handle = nullptr;
  DWORD Wait(DWORD milliseconds) {
    // Returned when the wait does not end with the process signalled; otherwise the real exit code
    // replaces it.
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0) GetExitCodeProcess(handle, &code);
    return code;
  }
  ~Process() {
    if (!handle) return;
    // A probe still running is ended with code 99, so no instance outlives its test and answers a
    // later query.
    if (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) TerminateProcess(handle, 99);
    CloseHandle(handle);
  }
};

Process Start(const std::string& arguments) {
  // The path is quoted in case the folder holds spaces. CreateProcessA needs a writable buffer,
  // hence data() on a non-const string.
  std::string commandLine = "\"" + ProbePath() + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  Process process;
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    CloseHandle(started.hThread);
    process.handle = started.hProcess;
  }
  return process;
}

bool WaitForWindow(const char* title) {
  // 200 tries of 50 ms: about 10 seconds in all.
  for (int tries = 0; tries < 200; ++tries) {
    if (FindWindowA("OW_MAIN", title)) return true;
    Sleep(50);
  }
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ApplicationProcess, ARunClosesItsMainWindowAndEndsWithZero) {
  Process closing = Start("close");
  ASSERT_NE(closing.handle, nullptr);
  EXPECT_EQ(closing.Wait(20000), 0u);
  Process quitting = Start("quit7");
  EXPECT_EQ(quitting.Wait(20000), 0u) << "the exit code is not the quit message's";
}

TEST(ApplicationProcess, ASecondInstanceFindsTheFirst) {
  char temporary[MAX_PATH];
  GetTempPathA(MAX_PATH, temporary);
  for (const char* request : {"handover 1234", "forward"}) {
    // The file name holds this process's id, and the file is deleted before and after each round,
    // so no earlier result is read.
    const std::string result = std::string(temporary) + "kelexe-probe-" + std::to_string(GetCurrentProcessId());
    DeleteFileA(result.c_str());
    Process server = Start("serve \"" + result + "\"");
    ASSERT_TRUE(WaitForWindow("gui probe")) << "the first instance did not start";
    Process second = Start(request);
    EXPECT_EQ(second.Wait(20000), 0u) << request;
    EXPECT_EQ(server.Wait(20000), 0u) << request << ": the first instance closes after the request";
    // Expected: "forward" after request 1, the handed-over value 1234 after request 2.
    EXPECT_EQ(ReadFile(result), std::string(request) == "forward" ? "forward" : "1234");
    DeleteFileA(result.c_str());
  }
}

}  // namespace
