// Window objects bound to real windows of the classes "OW_MAIN" and "OW_CHILD": every message enters
// through one window procedure and reaches a virtual handler operation chosen by a table; a flag in the
// message record decides whether Windows' default processing follows.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/fen_obj.h"
#include "windows/exported.h"
#include "windows/msg_info.h"

class FENETRE : public FEN_OBJ {
 public:
  static constexpr int kTitleSize = 80;

  // A child window (style WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU) of the owner's window, in
  // the application's instance unless one is given. The title keeps at most 79 characters.
  FENETRE(OBJET* owner, const char* title, HINSTANCE instance = nullptr);
  // As FEN_OBJ: leaves the registry and the owner; the window, if any, is not destroyed, but no longer
  // leads to this object.
  ~FENETRE() override;

  // Destroys the window when CanClose agrees (the object goes in OnDestroy).
  int Close() override;

  virtual LRESULT DispatchMsg(MSG_INFO& message);
  virtual int SpareWindowQuery() { return 0; }
  // Keeps the text at lParam as the title, without changing the caption.
  virtual void TitleFromMsg(MSG_INFO& message);
  virtual void OnPaint(MSG_INFO& message);
  virtual void OnClose(MSG_INFO& message);
  virtual void OnDestroy(MSG_INFO& message);
  virtual void OnTimer(MSG_INFO&) {}
  virtual void OnCreate(MSG_INFO&) {}
  virtual void OnSetFocus(MSG_INFO&) {}
  virtual void OnKillFocus(MSG_INFO&) {}
  virtual void OnMouseMove(MSG_INFO&) {}
  virtual void OnNcLButtonDown(MSG_INFO& message) { message.useDefault = true; }
  virtual void OnNcLButtonUp(MSG_INFO& message) { message.useDefault = true; }
  virtual void OnNcLButtonDblClk(MSG_INFO& message) { message.useDefault = true; }
  virtual void OnNcPaint(MSG_INFO& message) { message.useDefault = true; }
  virtual void OnLButtonDblClk(MSG_INFO&) {}
  virtual void OnLButtonDown(MSG_INFO&) {}
  virtual void OnLButtonUp(MSG_INFO&) {}
  virtual void OnRButtonDown(MSG_INFO&) {}
  virtual void OnRButtonUp(MSG_INFO&) {}
  virtual void OnKeyUp(MSG_INFO&) {}
  virtual void OnKeyDown(MSG_INFO&) {}
  virtual void OnChar(MSG_INFO&) {}
  virtual void OnHScroll(MSG_INFO& message);
  virtual void OnVScroll(MSG_INFO& message);
  virtual void OnHLineUp(uint16_t) {}
  virtual void OnHLineDown(uint16_t) {}
  virtual void OnHPageUp(uint16_t) {}
  virtual void OnHPageDown(uint16_t) {}
  virtual void OnHThumbTrack(uint16_t, HWND) {}
  virtual void OnHThumbPosition(uint16_t, HWND) {}
  virtual void OnVLineUp(uint16_t) {}
  virtual void OnVLineDown(uint16_t) {}
  virtual void OnVPageUp(uint16_t) {}
  virtual void OnVPageDown(uint16_t) {}
  virtual void OnVThumbTrack(uint16_t, HWND) {}
  virtual void OnVThumbPosition(uint16_t, HWND) {}
  virtual void OnSize(MSG_INFO&) {}
  virtual void OnMove(MSG_INFO&) {}
  // Routes the command to a child object first (RouteCommand), else to DoCommand.
  virtual void OnCommandMsg(MSG_INFO& message);
  virtual void DoCommand(MSG_INFO&) {}
  virtual void OnSysCommand(MSG_INFO&) {}
  virtual void OnParentNotify(MSG_INFO&) {}
  virtual void SpareHandler(MSG_INFO&) {}
  virtual void OnCtlColorEdit(MSG_INFO& message) { message.useDefault = true; }
  virtual void OnActivate(MSG_INFO&) {}
  virtual void OnMenuChar(MSG_INFO& message) { message.result = 0; }
  virtual void OnGetDlgCode(MSG_INFO&) {}
  virtual void OnSetFont(MSG_INFO&) {}
  virtual void OnQueryEndSession(MSG_INFO& message);
  virtual void OnOtherMsg(MSG_INFO& message) { message.useDefault = true; }
  // Runs once, right after CreateWindowExA has returned, whether or not it made a window.
  virtual void OnCreated() {}
  virtual void Paint(HDC, PAINTSTRUCT&) {}
  // Creates the window once: none when it already exists or when the creation fails.
  virtual HWND Create();
  virtual const char* CloseCaption() { return "&Fermeture"; }

  // The window procedure of both classes.
  static KEL_EXPORTED LRESULT CALLBACK PasseWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE hInstance;
  bool isMain = false;
  char title[kTitleSize] = {};
};

// Registers "OW_CHILD", then "OW_MAIN", with the shared icons, cursor and backgrounds: 1 when both are
// registered, 0 otherwise (without trying "OW_MAIN" when "OW_CHILD" fails).
int RegisterWindowClasses(HINSTANCE instance);
