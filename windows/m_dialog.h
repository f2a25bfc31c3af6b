// Modal dialogs run from a dialog template of the program's resources, whose messages reach virtual
// handler operations as those of windows do, and whose colours are the shared ones.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/fen_obj.h"
#include "windows/exported.h"
#include "windows/msg_info.h"

class M_DIALOG : public FEN_OBJ {
 public:
  static constexpr int kTemplateNameSize = 32;

  M_DIALOG(OBJET* owner, const char* templateName);
  ~M_DIALOG() override = default;

  int IsDialog() override { return 1; }

  // Asks the children, then the dialog (CloseTree (0)); ends the dialog with okResult when all agree.
  virtual void OnOk(MSG_INFO& message);
  virtual void OnCancel(MSG_INFO&) { EndDlg(0); }
  // 1 goes to OnOk, 2 to OnCancel, whatever the notification; any other command to a child object that
  // carries its id, else to DoCommand.
  virtual void OnCommandMsg(MSG_INFO& message);
  virtual void DoCommand(MSG_INFO&) {}
  virtual void OnSysCommand(MSG_INFO&) {}
  virtual void OnInitDialog(MSG_INFO&) {}
  virtual void OnClose(MSG_INFO& message) { OnCancel(message); }
  virtual void OnTimer(MSG_INFO&) {}
  virtual void OnMouseMove(MSG_INFO&) {}
  virtual void OnLButtonDblClk(MSG_INFO&) {}
  virtual void OnLButtonDown(MSG_INFO&) {}
  virtual void OnLButtonUp(MSG_INFO&) {}
  virtual void OnRButtonDown(MSG_INFO&) {}
  virtual void OnRButtonUp(MSG_INFO&) {}
  virtual void OnKeyUp(MSG_INFO&) {}
  virtual void OnKeyDown(MSG_INFO&) {}
  virtual void OnChar(MSG_INFO&) {}
  virtual void OnSize(MSG_INFO&) {}
  virtual void OnMove(MSG_INFO&) {}
  virtual void OnOtherMsg(MSG_INFO& message) { message.result = 0; }
  virtual void OnEnd(int32_t) {}

  // Runs the dialog modally: DialogBoxParamA's value, the result given to EndDialog, or -1 when the
  // dialog could not be created ("Erreur ProcessDialog %d" is then reported under 67).
  INT_PTR RunModal();
  // Calls OnEnd, then EndDialog with the result.
  void EndDlg(int32_t result);
  // Centres the window on the screen, shifted by the offsets.
  void CenterOnScreen(int dx, int dy);

  static KEL_EXPORTED INT_PTR CALLBACK PasseDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static KEL_EXPORTED INT_PTR CALLBACK PasseSheetDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  char templateName[kTemplateNameSize] = {};
  int32_t okResult = 1;
};

// Runs dialog (none: 0) with RunModal, then deletes it when deleteAfter is set; RunModal's value.
INT_PTR RunDialog(M_DIALOG* dialog, int deleteAfter);

// The dispatch that both dialog procedures share; returns the record's result.
INT_PTR DispatchDlgMsg(M_DIALOG& dialog, MSG_INFO& message);
