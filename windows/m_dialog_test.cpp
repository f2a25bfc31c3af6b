// Real modal dialogs on a test template: each test dialog scripts its own run by posting to itself.
#include "windows/m_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/testing/report_recorder.h"
#include "windows/testing/gui_test_support.h"

namespace {

// Records, in order, what the handlers saw; SetUp clears it before each test.
std::vector<std::string> g_events;

// Its script runs from OnInitDialog, the first moment hwnd is valid, and posts messages that the
// modal loop then delivers in turn.
class ScriptedDialog : public M_DIALOG {
 public:
  explicit ScriptedDialog(std::function<void(ScriptedDialog&)> script, const char* name = "TEST_DLG")
      : M_DIALOG(nullptr, name), script_(std::move(script)) {}
  void OnInitDialog(MSG_INFO& message) override {
    // The record still holds its starting value, 1, which gives "init 1".
    g_events.push_back("init " + std::to_string(message.result));
    script_(*this);
  }
  void DoCommand(MSG_INFO& message) override {
    g_events.push_back("DoCommand " + std::to_string(LOWORD(message.wParam)));
    // Any command not taken by OK, Cancel or a child ends the dialog with 77.
    EndDlg(77);
  }
  void OnEnd(int32_t result) override { g_events.push_back("end " + std::to_string(result)); }
  void Post(UINT message, WPARAM wParam, LPARAM lParam = 0) { PostMessageA(hwnd, message, wParam, lParam); }

 private:
  std::function<void(ScriptedDialog&)> script_;
};

class Refusing : public OBJET {
 public:
  explicit Refusing(OBJET* owner) : OBJET(owner, 0) {}
  // Answering 0 makes the dialog's CloseTree refuse, so OK cannot end it.
  int CanClose() override { return 0; }
};

class CommandChild : public FEN_OBJ {
 public:
  // Its id equals the command id, so the dialog routes that command to it instead of to DoCommand.
  CommandChild(OBJET* owner, int32_t commandId) : FEN_OBJ(owner) { id = commandId; }
  void OnCommand(MSG_INFO& message) override {
    g_events.push_back("child " + std::to_string(LOWORD(message.wParam)));
    // The owner is the dialog it was created under, so ending through it makes RunModal return 5.
    static_cast<M_DIALOG*>(owner())->EndDlg(5);
  }
};

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
  // Messages still queued after a run are drained so they cannot reach the next test.
  void TearDown() override { DrainMessages(); }
  TestApplication application_;
};

TEST_F(Dialogs, OkWithANotificationCodeEndsWithOkResult) {
  ScriptedDialog dialog([](ScriptedDialog& d) { d.Post(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)); });
  EXPECT_EQ(dialog.RunModal(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"init 1", "end 1"}));
  dialog.okResult = 9;
  EXPECT_EQ(dialog.RunModal(), 9) << "a dialog object can run again";
}

TEST_F(Dialogs, CancelEscapeAndCloseEndWithZero) {
  for (auto script : std::vector<std::function<void(ScriptedDialog&)>>{
           [](ScriptedDialog& d) { d.Post(WM_COMMAND, IDCANCEL); },
           [](ScriptedDialog& d) { d.Post(WM_CLOSE, 0); },
           [](ScriptedDialog& d) { d.Post(WM_KEYDOWN, VK_ESCAPE); }}) {
    ScriptedDialog dialog(script);
    EXPECT_EQ(dialog.RunModal(), 0);
  }
}

TEST_F(Dialogs, ARefusingChildKeepsTheDialogOpen) {
  ScriptedDialog dialog([](ScriptedDialog& d) {
    // OK is refused here, so no end event appears until command 55 reaches DoCommand.
    d.Post(WM_COMMAND, IDOK);
    d.Post(WM_COMMAND, 55);  // afterwards: DoCommand ends it with 77
  });
  new Refusing(&dialog);
  EXPECT_EQ(dialog.RunModal(), 77);
  EXPECT_EQ(g_events, (std::vector<std::string>{"init 1", "DoCommand 55", "end 77"}));
}

TEST_F(Dialogs, CommandsOfAChildGoToIt) {
  // The high word 0x300 is a notification code and plays no part in routing; only id 31 matters.
  ScriptedDialog dialog([](ScriptedDialog& d) { d.Post(WM_COMMAND, MAKEWPARAM(31, 0x300)); });
  new CommandChild(&dialog, 31);
  EXPECT_EQ(dialog.RunModal(), 5);
  EXPECT_EQ(g_events, (std::vector<std::string>{"init 1", "child 31", "end 5"}));
}

TEST_F(Dialogs, SharedColours) {
  M_DIALOG dialog(nullptr, "TEST_DLG");
  HDC context = CreateCompatibleDC(nullptr);
  SetTextColor(context, RGB(1, 2, 3));
  const auto answer = [&](UINT message) {
    // The record is dispatched directly, with no window, and its result starts at 1 as in the
    // dialog procedures.
    MSG_INFO record{nullptr, message, reinterpret_cast<WPARAM>(context), 0, 1, false};
    return DispatchDlgMsg(dialog, record);
  };
  EXPECT_EQ(answer(WM_CTLCOLORDLG), reinterpret_cast<INT_PTR>(PALETTE::DlgBrush));
  for (UINT message : {WM_CTLCOLORSTATIC, WM_CTLCOLORBTN, WM_CTLCOLORLISTBOX})
    EXPECT_EQ(answer(message), reinterpret_cast<INT_PTR>(PALETTE::CtlBrush)) << message;
  // When the shared text colour is black (0), ControlColours leaves the context's own colour in
  // place.
  EXPECT_EQ(GetTextColor(context), PALETTE::TextColor != 0 ? PALETTE::TextColor : RGB(1, 2, 3));
  // OnOtherMsg's default gives 0 for WM_SETFONT and the unlisted colour messages; edits get 0
  // explicitly.
  for (UINT message : {WM_CTLCOLOREDIT, WM_CTLCOLORSCROLLBAR, WM_CTLCOLORMSGBOX, WM_SETFONT})
    EXPECT_EQ(answer(message), 0) << message << ": left to the dialog manager";
  EXPECT_EQ(answer(WM_TIMER), 1) << "a message whose handler leaves the record alone counts as handled";

  // The shared colour is global, so it is saved and restored around the change.
  const COLORREF savedText = PALETTE::TextColor;
  PALETTE::TextColor = 0;  // a black button text: the context keeps its own colour
  SetTextColor(context, RGB(4, 5, 6));
  answer(WM_CTLCOLORSTATIC);
  EXPECT_EQ(GetTextColor(context), RGB(4, 5, 6));
  PALETTE::TextColor = savedText;
  DeleteDC(context);
}

TEST_F(Dialogs, CenterOnScreen) {
  RECT bounds{};
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    // Centred from inside the script, while the window exists, and read back before Cancel ends
    // the dialog.
    d.CenterOnScreen(0, 0);
    GetWindowRect(d.hwnd, &bounds);
    d.Post(WM_COMMAND, IDCANCEL);
  });
  dialog.RunModal();
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  EXPECT_EQ(bounds.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(bounds.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
}

TEST_F(Dialogs, AMissingTemplateIsReported) {
  // The test expects the recorder for 0 to receive the same single report as the one for 67.
  ReportRecorder dialogs(67);
  ReportRecorder catchAll(0);
  auto* dialog = new ScriptedDialog([](ScriptedDialog&) {}, "NO_SUCH_TEMPLATE");
  // The template does not exist, so no WM_INITDIALOG arrives; RunModal reports and returns -1, and
  // RunDialog still deletes the dialog.
  EXPECT_EQ(RunDialog(dialog, 1), -1);
  ASSERT_EQ(dialogs.reports.size(), 1u);
  EXPECT_EQ(dialogs.reports[0].rfind("Erreur ProcessDialog ", 0), 0u) << dialogs.reports[0];
  EXPECT_GT(dialogs.reports[0].size(), std::string("Erreur ProcessDialog ").size()) << "with the system's code";
  EXPECT_EQ(catchAll.reports, dialogs.reports);
  EXPECT_EQ(RunDialog(nullptr, 1), 0);
}

}  // namespace
