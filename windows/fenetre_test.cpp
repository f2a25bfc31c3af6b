// Real windows under the window procedure: which handler each message reaches, and what Windows' default
// processing does after it.
#include "windows/fenetre.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/main_fenetre.h"
#include "windows/testing/gui_test_support.h"

namespace {

// Holds handler names in call order; every Recorder and CommandChild shares it, and SetUp and the
// tests clear it before each check.
std::vector<std::string> g_calls;

// A top-level window of either class that records its handlers.
template <typename Base>
class Recorder : public Base {
 public:
  template <typename... Args>
  explicit Recorder(Args... args) : Base(args...) {
    // This is set after the base constructor so it overrides FENETRE's child style; a top-level
    // window can be created without a parent.
    this->style = WS_OVERLAPPEDWINDOW;
  }
  void OnCreate(MSG_INFO&) override { g_calls.push_back("OnCreate"); }
  void OnCreated() override { g_calls.push_back("OnCreated"); }
  void OnSize(MSG_INFO&) override { g_calls.push_back("OnSize"); }
  void OnKeyDown(MSG_INFO&) override { g_calls.push_back("OnKeyDown"); }
  void OnTimer(MSG_INFO&) override { g_calls.push_back("OnTimer"); }
  // Base::OnClose does the real closing, so recording the call must not replace it.
  void OnClose(MSG_INFO& message) override {
    g_calls.push_back("OnClose");
    Base::OnClose(message);
  }
  void OnSysCommand(MSG_INFO& message) override {
    g_calls.push_back("OnSysCommand");
    // DispatchMsg has already set useDefault for WM_SYSCOMMAND; clearing it keeps DefWindowProc
    // from acting on the command.
    if (blockSysCommand) message.useDefault = false;
  }
  void OnHThumbTrack(uint16_t position, HWND bar) override { Scroll("HThumbTrack", position, bar); }
  void OnHThumbPosition(uint16_t position, HWND bar) override { Scroll("HThumbPosition", position, bar); }
  void OnVThumbTrack(uint16_t position, HWND bar) override { Scroll("VThumbTrack", position, bar); }
  void OnVThumbPosition(uint16_t position, HWND bar) override { Scroll("VThumbPosition", position, bar); }
  void OnVLineUp(uint16_t position) override { Scroll("VLineUp", position, nullptr); }
  void OnHPageDown(uint16_t position) override { Scroll("HPageDown", position, nullptr); }
  void DoCommand(MSG_INFO& message) override { g_calls.push_back("DoCommand " + std::to_string(message.wParam)); }
  void OnDestroy(MSG_INFO& message) override {
    // The call is recorded first, since Base::OnDestroy deletes this object.
    g_calls.push_back("OnDestroy");
    Base::OnDestroy(message);
  }

  bool blockSysCommand = false;

 private:
  // bar is printed as its integer value, so the tests can pass plain numbers in lParam.
  void Scroll(const char* name, uint16_t position, HWND bar) {
    g_calls.push_back(std::string(name) + " " + std::to_string(position) + " " +
                      std::to_string(reinterpret_cast<INT_PTR>(bar)));
  }
};

using ChildRecorder = Recorder<FENETRE>;
using MainRecorder = Recorder<MAIN_FENETRE>;

// A window object without a window, answering commands of its id.
class CommandChild : public FEN_OBJ {
 public:
  // id is what the routing matches: a WM_COMMAND with this id in its low word reaches OnCommand.
  CommandChild(OBJET* owner, int32_t commandId, std::string name) : FEN_OBJ(owner), name_(std::move(name)) {
    id = commandId;
  }
  void OnCommand(MSG_INFO&) override { g_calls.push_back("OnCommand " + name_); }

 private:
  std::string name_;
};

class Refusing : public OBJET {
 public:
  explicit Refusing(OBJET* owner) : OBJET(owner, 0) {}
  // Answering 0 vetoes any close of the tree it belongs to.
  int CanClose() override { return 0; }
};

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The classes must exist before any Create in these tests.
    EnsureWindowClasses();
    g_calls.clear();
  }
  void TearDown() override { DrainMessages(); }
  TestApplication application_;
};

TEST_F(Windows, CreateCallsOnCreatedOnceAndNeverOnCreate) {
  auto* window = new ChildRecorder(nullptr, "first");
  ASSERT_NE(window->Create(), nullptr);
  // WM_CREATE arrives while CreateWindowExA runs, before the object can be found, so OnCreate is
  // never recorded.
  EXPECT_EQ(g_calls, std::vector<std::string>{"OnCreated"});
  const HWND first = window->hwnd;
  EXPECT_EQ(window->Create(), nullptr) << "a second Create makes no second window";
  EXPECT_EQ(window->hwnd, first);
  SendMessageA(first, WM_NULL, 0, 0);
  // WM_NULL stands for any message here; it makes the procedure look the object up and store it in
  // window long 0.
  EXPECT_EQ(GetWindowLongPtrA(first, 0), reinterpret_cast<LONG_PTR>(window)) << "bound by the first message";
  DestroyWindow(first);
  // The object is gone after this, so the test does not delete it.
  EXPECT_EQ(g_calls.back(), "OnDestroy") << "and a FENETRE deletes itself then";

  g_calls.clear();
  auto* orphan = new ChildRecorder(nullptr, "orphan");
  orphan->style = WS_CHILD;  // a child window without a parent cannot be created
  EXPECT_EQ(orphan->Create(), nullptr);
  EXPECT_EQ(g_calls, std::vector<std::string>{"OnCreated"}) << "OnCreated runs after a failed creation too";
  // No window was made, so no WM_DESTROY deleted the object, and the test has to.
  delete orphan;
}

TEST_F(Windows, MessagesReachTheirHandlers) {
  auto* window = new ChildRecorder(nullptr, "dispatch");
  ASSERT_NE(window->Create(), nullptr);
  const HWND hwnd = window->hwnd;
  g_calls.clear();
  // Handled messages return the record's result, which is 0 by default.
  EXPECT_EQ(SendMessageA(hwnd, WM_KEYDOWN, 'A', 0), 0);
  EXPECT_EQ(SendMessageA(hwnd, WM_TIMER, 1, 0), 0);
  // OnMenuChar is not recorded; it only sets result 0.
  EXPECT_EQ(SendMessageA(hwnd, WM_MENUCHAR, 'x', 0), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"OnKeyDown", "OnTimer"}));

  // A message outside the table gets Windows' default processing: WM_SETTEXT sets the caption.
  SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new caption"));
  char caption[32] = {};
  GetWindowTextA(hwnd, caption, sizeof caption);
  EXPECT_STREQ(caption, "new caption");
  // TitleFromMsg is not called for WM_SETTEXT, which has no entry in the table.
  EXPECT_STREQ(window->title, "dispatch") << "the title field is not the caption";
  DestroyWindow(hwnd);
}

TEST_F(Windows, ScrollCodes) {
  auto* window = new ChildRecorder(nullptr, "scroll");
  ASSERT_NE(window->Create(), nullptr);
  g_calls.clear();
  const HWND hwnd = window->hwnd;
  // 65000 checks that the 16-bit position is not read as signed; 77 and the numbers that follow
  // stand for scroll bar handles.
  SendMessageA(hwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 65000), 77);
  SendMessageA(hwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 12), 78);
  SendMessageA(hwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 3), 79);
  SendMessageA(hwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 4), 80);
  SendMessageA(hwnd, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 5), 0);
  SendMessageA(hwnd, WM_HSCROLL, MAKEWPARAM(SB_PAGEDOWN, 6), 0);
  // SB_TOP, SB_BOTTOM and SB_ENDSCROLL have no case in OnVScroll and call nothing.
  for (WORD code : {6, 7, 8}) SendMessageA(hwnd, WM_VSCROLL, MAKEWPARAM(code, 1), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"HThumbPosition 65000 77", "HThumbTrack 12 78", "VThumbPosition 3 79",
                                               "VThumbTrack 4 80", "VLineUp 5 0", "HPageDown 6 0"}));
  DestroyWindow(hwnd);
}

TEST_F(Windows, SysCommandGetsTheDefaultProcessingUnlessStopped) {
  auto* window = new ChildRecorder(nullptr, "syscommand");
  ASSERT_NE(window->Create(), nullptr);
  const HWND hwnd = window->hwnd;
  window->blockSysCommand = true;
  g_calls.clear();
  SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  // With useDefault cleared, SC_CLOSE does nothing beyond the handler.
  EXPECT_EQ(g_calls, std::vector<std::string>{"OnSysCommand"});
  window->blockSysCommand = false;
  g_calls.clear();
  SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"OnSysCommand", "OnClose", "OnDestroy"}))
      << "SC_CLOSE leads to WM_CLOSE, which closes the window";
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Windows, CommandsGoToTheEarliestChildWithTheId) {
  auto* window = new ChildRecorder(nullptr, "commands");
  ASSERT_NE(window->Create(), nullptr);
  // Both children answer id 7; only the one added first gets the command.
  new CommandChild(window, 7, "earlier");
  new CommandChild(window, 7, "later");
  new OBJET(window, 0);  // answers no id
  g_calls.clear();
  // The high word is a notification code and does not stop the match on id 7.
  SendMessageA(window->hwnd, WM_COMMAND, MAKEWPARAM(7, 0xABCD), 0);
  // No child has id 400, so the window's own DoCommand gets it with the whole wParam.
  SendMessageA(window->hwnd, WM_COMMAND, 400, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"OnCommand earlier", "DoCommand 400"}));
  DestroyWindow(window->hwnd);
}

TEST_F(Windows, APlainWindowClosesItsChildrenFirst) {
  auto* window = new ChildRecorder(nullptr, "refusing child");
  ASSERT_NE(window->Create(), nullptr);
  const HWND hwnd = window->hwnd;
  auto* refusing = new Refusing(window);
  // CloseTree asks the children first and Refusing says no, so the window survives.
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd)) << "a child that refuses keeps the window open";
  // Deleting the child removes the veto, and the next WM_CLOSE destroys the window.
  delete refusing;
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Windows, AMainWindowAsksTheApplication) {
  auto* window = new MainRecorder("main");
  ASSERT_NE(window->Create(), nullptr);
  const HWND hwnd = window->hwnd;
  // With canQuit at 0, the main window stays open both on WM_CLOSE and at the end of the session.
  application_.canQuit = 0;
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0), 0) << "the session end is refused";
  EXPECT_TRUE(IsWindow(hwnd));

  application_.canQuit = 1;
  // Now OnQueryEndSession sets result 1 and CloseTree destroys the window.
  EXPECT_EQ(SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_FALSE(IsWindow(hwnd));
  MSG quit;
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "its destruction posts the quit message";
  // The main window object is not deleted on WM_DESTROY, so the test deletes it.
  EXPECT_EQ(window->hwnd, hwnd) << "a main window object stays, with its old handle";
  delete window;
}

TEST_F(Windows, TitlesAreCut) {
  const std::string longTitle(100, 't');
  FENETRE window(nullptr, longTitle.c_str());
  // 80 slots hold 79 characters and the terminator.
  EXPECT_EQ(std::string(window.title), std::string(79, 't'));
  EXPECT_EQ(window.style, static_cast<DWORD>(WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU));
  EXPECT_EQ(window.hInstance, GetModuleHandleA(nullptr));
  FENETRE untitled(nullptr, nullptr);
  EXPECT_STREQ(untitled.title, "");
  MAIN_FENETRE main("main");
  EXPECT_EQ(main.style, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  EXPECT_TRUE(main.isMain);
  EXPECT_STREQ(main.CloseCaption(), "&Fermeture");
}

TEST_F(Windows, RegisteringTheClassesTwiceFails) {
  // The classes already exist, so registering OW_CHILD fails and 0 comes back without OW_MAIN
  // being tried.
  EXPECT_EQ(RegisterWindowClasses(GetModuleHandleA(nullptr)), 0);
  WNDCLASSA main;
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "OW_MAIN", &main));
  EXPECT_EQ(main.cbWndExtra, static_cast<int>(sizeof(LONG_PTR)));
  // Both classes share the procedure because the structure is reused between the two
  // registrations.
  EXPECT_EQ(main.lpfnWndProc, &FENETRE::PasseWndProc);
  WNDCLASSA child;
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "OW_CHILD", &child));
  EXPECT_EQ(child.style, static_cast<UINT>(CS_DBLCLKS));
}

TEST_F(Windows, AChildObjectDeletedBeforeItsWindowLeavesNoDanglingObject) {
  auto* window = new ChildRecorder(nullptr, "outlived");
  ASSERT_NE(window->Create(), nullptr);
  const HWND hwnd = window->hwnd;
  // The first message binds the object, so the destructor finds its own pointer in window long 0
  // and clears it.
  SendMessageA(hwnd, WM_NULL, 0, 0);
  delete window;
  EXPECT_EQ(GetWindowLongPtrA(hwnd, 0), 0);
  g_calls.clear();
  // The window now goes through the unbound path and reaches no handler.
  SendMessageA(hwnd, WM_KEYDOWN, 'A', 0);
  EXPECT_TRUE(g_calls.empty());
  // Its WM_DESTROY finds no object, so nothing is deleted a second time.
  DestroyWindow(hwnd);
}

}  // namespace
