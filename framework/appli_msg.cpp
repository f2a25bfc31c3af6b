/*
 * Keeps every live APPLI_MSG in one doubly linked list, headed by the newest, and hands a
 * registered window message to each handler whose number matches. The constructor links the
 * handler first and unlinks it again for a missing or empty name. Such a handler keeps number 0
 * and dispatch never reaches it. The destructor unlinks it as well.
 */
#include "framework/appli_msg.h"

#include "framework/report_sinks.h"
#include "support/text_utilities.h"

namespace {
APPLI_MSG* g_handlersFirst = nullptr;  // the most recently constructed
}  // namespace

APPLI_MSG::APPLI_MSG(const char* name) {
  listNext_ = g_handlersFirst;
  if (g_handlersFirst) g_handlersFirst->listPrevious_ = this;
  g_handlersFirst = this;
  listed_ = true;
  if (!name || !name[0]) {
    Unlink();
    return;
  }
  TextCopy(name_, name, kNameSize);
  // The whole name, even beyond what the name field keeps.
  messageNumber_ = RegisterWindowMessageA(name);
}

APPLI_MSG::~APPLI_MSG() { Unlink(); }

void APPLI_MSG::Unlink() {
  if (!listed_) return;
  if (listPrevious_) {
    listPrevious_->listNext_ = listNext_;
  } else {
    g_handlersFirst = listNext_;
  }
  if (listNext_) listNext_->listPrevious_ = listPrevious_;
  listNext_ = listPrevious_ = nullptr;
  listed_ = false;
}

int DispatchAppMessage(MSG_INFO& message) {
  int received = 0;
  for (APPLI_MSG* handler = g_handlersFirst; handler;) {
    // The next handler is read before Receive, so a handler may unlink or delete itself inside
    // Receive without breaking the walk.
    APPLI_MSG* next = handler->listNext();
    if (handler->messageNumber() == message.message) {
      handler->Receive(message);
      received = 1;
    }
    handler = next;
  }
  return received;
}

void HWND_REC_LOG::Receive(MSG_INFO& message) {
  const char* text = message.lParam ? reinterpret_cast<const char*>(message.lParam) : g_emptyText;
  ReportToSinks(LOWORD(message.wParam), text);
}
