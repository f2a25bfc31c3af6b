/*
 * Tests the handler list and dispatch through Handler, which appends its label to g_received when
 * called. Handlers are stack objects, so each test's handlers leave the list when it ends. The
 * order of labels shows the newest-first list. A 200-character name shows that the stored name is
 * cut to 127 characters while the full name is registered.
 */
#include "framework/appli_msg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/testing/report_recorder.h"

namespace {

std::vector<std::string> g_received;

class Handler : public APPLI_MSG {
 public:
  Handler(const char* name, const char* label) : APPLI_MSG(name), label_(label) {}
  void Receive(MSG_INFO&) override { g_received.push_back(label_); }

 private:
  const char* label_;
};

TEST(DispatchAppMessage, EveryHandlerOfTheNumberMostRecentFirst) {
  g_received.clear();
  Handler first("KelExe test message", "first");
  Handler second("KelExe test message", "second");
  Handler other("KelExe other message", "other");
  ASSERT_NE(first.messageNumber(), 0u);
  EXPECT_EQ(first.messageNumber(), second.messageNumber());
  MSG_INFO message{nullptr, first.messageNumber(), 0, 0, 0, false};
  EXPECT_EQ(DispatchAppMessage(message), 1);
  EXPECT_EQ(g_received, (std::vector<std::string>{"second", "first"}));
  // WM_USER + 77 lies below 0xC000, where registered numbers begin, so no handler can match it.
  MSG_INFO unmatched{nullptr, WM_USER + 77, 0, 0, 0, false};
  EXPECT_EQ(DispatchAppMessage(unmatched), 0);
}

TEST(APPLI_MSG, NamesAndFailures) {
  const std::string longName(200, 'm');
  Handler longOne(longName.c_str(), "long");
  EXPECT_EQ(std::string(longOne.name()), std::string(127, 'm'));
  EXPECT_EQ(longOne.messageNumber(), RegisterWindowMessageA(longName.c_str())) << "the full name is registered";

  g_received.clear();
  Handler nameless("", "nameless");
  EXPECT_EQ(nameless.messageNumber(), 0u);
  MSG_INFO null{nullptr, WM_NULL, 0, 0, 0, false};
  // WM_NULL is 0, the number an unnamed handler keeps, so a result of 0 shows that handler is not
  // in the list.
  EXPECT_EQ(DispatchAppMessage(null), 0) << "a handler without a name left the list at once";
  EXPECT_TRUE(g_received.empty());
}

TEST(HWND_REC_LOG, TheStaticRelayPassesReportsToTheSinks) {
  // The relay is one of the program's static objects; no other is made here.
  ReportRecorder decoder(69);
  ReportRecorder catchAll(0);
  const char text[] = "relayed text";
  // LOWORD(0x00010045) is 0x45, which is 69, the decoder recorder's code; the high word is
  // dropped.
  MSG_INFO message{nullptr, RegisterWindowMessageA("KelPassLogMess"), 0x00010045, reinterpret_cast<LPARAM>(text), 0,
                   false};
  EXPECT_EQ(DispatchAppMessage(message), 1);
  message.wParam = 0;
  message.lParam = 0;
  // wParam 0 gives code 0, and lParam 0 becomes the empty text.
  DispatchAppMessage(message);
  EXPECT_EQ(decoder.reports, std::vector<std::string>{"relayed text"});
  EXPECT_EQ(catchAll.reports, (std::vector<std::string>{"relayed text", ""}))
      << "code 0 reaches the catch-all sink once, with the empty text for a missing one";
}

}  // namespace
