#include "framework/fen_obj.h"

#include "framework/application.h"
#include "support/text_utilities.h"

namespace {

FEN_OBJ* g_registryFirst = nullptr;  // the most recently registered

constexpr int kMessageSize = 256;
char g_messageText[kMessageSize];

// The window object that `object` is, when it is one: the registry holds every window object. (Found
// there rather than by the object's type, which the launcher is built without.)
FEN_OBJ* WindowObjectOf(const OBJET* object) {
  for (FEN_OBJ* window = g_registryFirst; window; window = window->registryNext())
    if (static_cast<const OBJET*>(window) == object) return window;
  return nullptr;
}

}  // namespace

FEN_OBJ::FEN_OBJ(OBJET* owner) : OBJET(owner, 0) {
  registryNext_ = g_registryFirst;
  if (g_registryFirst) g_registryFirst->registryPrevious_ = this;
  g_registryFirst = this;
  if (const FEN_OBJ* ownerWindow = WindowObjectOf(owner)) parentWindow = ownerWindow->hwnd;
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
    if (FEN_OBJ* window = WindowObjectOf(child)) {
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
