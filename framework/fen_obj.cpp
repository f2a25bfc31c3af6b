#include "framework/fen_obj.h"

#include "framework/application.h"
#include "support/text_utilities.h"

namespace {

FEN_OBJ* g_registryFirst = nullptr;  // the most recently registered

constexpr int kMessageSize = 256;
char g_messageText[kMessageSize];

}  // namespace

FEN_OBJ::FEN_OBJ(OBJET* owner) : OBJET(owner, 0) {
  registryNext_ = g_registryFirst;
  if (g_registryFirst) g_registryFirst->registryPrevious_ = this;
  g_registryFirst = this;
  if (const FEN_OBJ* ownerWindow = dynamic_cast<FEN_OBJ*>(owner)) parentWindow = ownerWindow->hwnd;
}

FEN_OBJ::~FEN_OBJ() {
  if (registryPrevious_) {
    registryPrevious_->registryNext_ = registryNext_;
  } else {
    g_registryFirst = registryNext_;
  }
  if (registryNext_) registryNext_->registryPrevious_ = registryPrevious_;
}

FEN_OBJ* FindWindowObject(HWND window, int acceptPending) {
  for (FEN_OBJ* object = g_registryFirst; object; object = object->registryNext())
    if (object->hwnd == window) return object;
  if (acceptPending) {
    for (FEN_OBJ* object = g_registryFirst; object; object = object->registryNext())
      if (object->hwnd == FEN_OBJ::kPendingWindow) return object;
  }
  return nullptr;
}

int FEN_OBJ::RouteCommand(MSG_INFO& message) {
  const int32_t commandId = LOWORD(message.wParam);
  for (OBJET* child = lastChild(); child; child = child->previousSibling()) {
    if (!child->HasId(commandId)) continue;
    // Only window objects answer HasId.
    if (FEN_OBJ* window = dynamic_cast<FEN_OBJ*>(child)) {
      window->OnCommand(message);
      return 1;
    }
  }
  return 0;
}

int FEN_OBJ::WindowMessageBox(const char* text, UINT type) {
  if (text) TextCopy(g_messageText, text, kMessageSize);
  return MessageBoxA(hwnd, g_messageText, ApplicationName(), type);
}
