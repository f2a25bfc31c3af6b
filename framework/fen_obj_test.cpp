/*
 * Tests window objects: lookup by handle in the registry, the attributes and parent window a new
 * object takes, and command routing among children. Each FEN_OBJ joins the registry when built and
 * leaves it when destroyed, so the stack objects here leave in reverse order at each test's end.
 */
#include "framework/fen_obj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_commands;

class Commanded : public FEN_OBJ {
 public:
  Commanded(OBJET* owner, int32_t commandId, const char* name) : FEN_OBJ(owner), name_(name) { id = commandId; }
  void OnCommand(MSG_INFO&) override { g_commands.push_back(name_); }

 private:
  const char* name_;
};

TEST(FindWindowObject, ExactHandlesBeforePendingOnes) {
  const HWND window = reinterpret_cast<HWND>(0x1234);
  FEN_OBJ pending(nullptr);
  pending.hwnd = FEN_OBJ::kPendingWindow;
  // No object has the handle 0x1234 yet, so only acceptPending lets the pending object answer for
  // it.
  EXPECT_EQ(FindWindowObject(window, 1), &pending);
  EXPECT_EQ(FindWindowObject(window, 0), nullptr) << "a pending object is found only when accepted";
  FEN_OBJ older(nullptr);
  older.hwnd = window;
  FEN_OBJ newer(nullptr);
  newer.hwnd = window;
  // newer was registered last, so it heads the registry and is met before older.
  EXPECT_EQ(FindWindowObject(window, 1), &newer) << "the exact match wins, the most recent first";
  {
    FEN_OBJ gone(nullptr);
    gone.hwnd = reinterpret_cast<HWND>(0x9999);
  }
  EXPECT_EQ(FindWindowObject(reinterpret_cast<HWND>(0x9999), 0), nullptr) << "destruction leaves the registry";
}

TEST(FEN_OBJ, AttributesAndParentWindow) {
  FEN_OBJ owner(nullptr);
  // The handle must be set before child is built, because the constructor copies it from the
  // owner's window at that moment.
  owner.hwnd = reinterpret_cast<HWND>(0x42);
  FEN_OBJ child(&owner);
  EXPECT_EQ(child.parentWindow, owner.hwnd);
  EXPECT_EQ(child.style, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(child.x, CW_USEDEFAULT);
  EXPECT_EQ(child.height, CW_USEDEFAULT);
  EXPECT_EQ(child.id, 0);
  EXPECT_EQ(child.hwnd, nullptr);
  EXPECT_EQ(child.IsDialog(), 0);
  EXPECT_EQ(FEN_OBJ(nullptr).parentWindow, nullptr);
}

TEST(RouteCommand, TheEarliestChildWithTheIdTakesIt) {
  g_commands.clear();
  FEN_OBJ window(nullptr);
  new OBJET(&window, 0);
  new Commanded(&window, 7, "earlier");
  new Commanded(&window, 7, "later");
  new Commanded(&window, 8, "other");
  // Only the low word of wParam is the command id; routing starts at the earliest child, so
  // "earlier" takes it before "later".
  MSG_INFO command{nullptr, WM_COMMAND, MAKEWPARAM(7, 0xFFFF), 0, 0, false};
  EXPECT_EQ(window.RouteCommand(command), 1);
  EXPECT_EQ(g_commands, std::vector<std::string>{"earlier"});
  MSG_INFO unknown{nullptr, WM_COMMAND, 9, 0, 0, false};
  EXPECT_EQ(window.RouteCommand(unknown), 0);
  EXPECT_EQ(g_commands.size(), 1u);
}

}  // namespace
