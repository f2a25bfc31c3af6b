/*
 * Makes the main window an overlapped top-level window. Its application messages are tried before
 * the FENETRE dispatch, and destroying it ends the message loop.
 */
#include "windows/main_fenetre.h"

#include "framework/appli_msg.h"
#include "framework/application.h"
#include "windows/palette.h"

MAIN_FENETRE::MAIN_FENETRE(const char* title) : FENETRE(nullptr, title) {
  style = WS_OVERLAPPEDWINDOW;
  isMain = true;
}

MAIN_FENETRE::~MAIN_FENETRE() { ReleasePalette(); }

LRESULT MAIN_FENETRE::DispatchMsg(MSG_INFO& message) {
  if (DispatchAppMessage(message)) return message.result;
  return FENETRE::DispatchMsg(message);
}

void MAIN_FENETRE::OnClose(MSG_INFO&) {
  // Without an application object there is nobody to object.
  MAIN_INSTANCE* application = CurrentInstance();
  if (!application || application->CanQuit()) CloseTree(1);
}

void MAIN_FENETRE::OnDestroy(MSG_INFO& message) {
  OnQuit();
  // Quit code 0 ends the loop once this window is gone.
  PostQuitMessage(0);
  SetWindowLongPtrA(message.hwnd, 0, 0);
}
