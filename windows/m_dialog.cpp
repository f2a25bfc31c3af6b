/*
 * Routes a dialog's messages to the M_DIALOG handler operations. Both exported dialog procedures
 * pass through Procedure. Procedure looks up the object bound to the window. Until it finds one,
 * it waits for WM_INITDIALOG, whose lParam carries the object either directly (RunModal passes
 * this) or inside a property-sheet page, then binds the handle and dispatches. RunModal marks hwnd
 * as pending beforehand, so a dialog that never reached WM_INITDIALOG is detected and reported
 * afterwards.
 */
#include "windows/m_dialog.h"

#include <prsht.h>

#include "framework/application.h"
#include "framework/report_sinks.h"
#include "support/formatted_text.h"
#include "support/text_utilities.h"
#include "windows/palette.h"

namespace {

constexpr int kErrorTextSize = 256;
char g_dialogErrorText[kErrorTextSize];

M_DIALOG* FindDialog(HWND window) {
  FEN_OBJ* object = FindWindowObject(window, 0);
  // A bound object counts only when IsDialog answers 1; any other object is treated as no dialog
  // yet.
  return object && object->IsDialog() == 1 ? static_cast<M_DIALOG*>(object) : nullptr;
}

// Control colours: the shared text and background colours, unless they are black (0).
void ControlColours(MSG_INFO& message) {
  HDC context = reinterpret_cast<HDC>(message.wParam);
  if (PALETTE::TextColor != 0) SetTextColor(context, PALETTE::TextColor);
  if (PALETTE::BackColor != 0) SetBkColor(context, PALETTE::BackColor);
  message.result = reinterpret_cast<LRESULT>(PALETTE::CtlBrush);
}

INT_PTR Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, M_DIALOG* (*objectAtInit)(LPARAM)) {
  // The result starts at 1, so a message whose handler leaves it alone counts as handled, like a
  // dialog procedure's TRUE.
  MSG_INFO record{window, message, wParam, lParam, 1, false};
  M_DIALOG* dialog = FindDialog(window);
  if (!dialog) {
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no object and get 0,
    // which leaves them to the dialog manager.
    if (message != WM_INITDIALOG) return 0;
    dialog = objectAtInit(lParam);
    if (!dialog) return 0;
    dialog->hwnd = window;
  }
  return DispatchDlgMsg(*dialog, record);
}

M_DIALOG* ObjectOfDialog(LPARAM lParam) { return reinterpret_cast<M_DIALOG*>(lParam); }

M_DIALOG* ObjectOfPage(LPARAM lParam) {
  const auto* page = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
  // A property-sheet page's WM_INITDIALOG carries its PROPSHEETPAGEA, whose own lParam holds the
  // object.
  return page ? reinterpret_cast<M_DIALOG*>(page->lParam) : nullptr;
}

}  // namespace

M_DIALOG::M_DIALOG(OBJET* owner, const char* name) : FEN_OBJ(owner) {
  TextCopy(templateName, name ? name : "", kTemplateNameSize);
}

void M_DIALOG::OnOk(MSG_INFO&) {
  // When CloseTree(0) refuses, for example through a child whose CanClose answers 0, the dialog
  // stays open and OnEnd is not called.
  if (CloseTree(0)) EndDlg(okResult);
}

void M_DIALOG::OnCommandMsg(MSG_INFO& message) {
  // Only the low word, the id, decides, so MAKEWPARAM(IDOK, BN_CLICKED) still reaches OnOk.
  switch (LOWORD(message.wParam)) {
    case IDOK:
      OnOk(message);
      break;
    case IDCANCEL:
      OnCancel(message);
      break;
    default:
      if (!RouteCommand(message)) DoCommand(message);
  }
}

INT_PTR M_DIALOG::RunModal() {
  // Stays unchanged until WM_INITDIALOG binds the real handle, so afterwards it tells whether the
  // dialog was ever created.
  hwnd = kPendingWindow;
  // A dialog of wide characters, so that its controls show any text they are given; the template's name
  // is ASCII.
  wchar_t name[kTemplateNameSize];
  int i = 0;
  // Each byte is widened unchanged, so only ASCII names keep their meaning.
  for (; templateName[i]; ++i) name[i] = static_cast<unsigned char>(templateName[i]);
  name[i] = 0;
  const INT_PTR result = DialogBoxParamW(CurrentInstanceHandle(), name, parentWindow, PasseDlgProc,
                                         reinterpret_cast<LPARAM>(this));
  // Still pending means creation failed before WM_INITDIALOG; the system's error code goes into
  // the report.
  if (hwnd == kPendingWindow) {
    FormatText(g_dialogErrorText, kErrorTextSize, "Erreur ProcessDialog %d", GetLastError());
    ReportToSinks(kReportDialog, g_dialogErrorText);
  }
  return result;
}

void M_DIALOG::EndDlg(int32_t result) {
  // OnEnd runs first, while the window still exists; EndDialog only tells the modal loop to
  // finish.
  OnEnd(result);
  EndDialog(hwnd, result);
}

void M_DIALOG::CenterOnScreen(int dx, int dy) {
  RECT bounds;
  GetWindowRect(hwnd, &bounds);
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  // Example: a 400-pixel-wide dialog on a 1920-pixel screen with dx 0 gets x = 760; a dialog wider
  // than the screen gets a negative x.
  const int x = dx + (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = dy + (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

INT_PTR CALLBACK M_DIALOG::PasseDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Procedure(window, message, wParam, lParam, ObjectOfDialog);
}

INT_PTR CALLBACK M_DIALOG::PasseSheetDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Procedure(window, message, wParam, lParam, ObjectOfPage);
}

INT_PTR RunDialog(M_DIALOG* dialog, int deleteAfter) {
  if (!dialog) return 0;
  const INT_PTR result = dialog->RunModal();
  if (deleteAfter) delete dialog;
  return result;
}

INT_PTR DispatchDlgMsg(M_DIALOG& dialog, MSG_INFO& message) {
  switch (message.message) {
    case WM_MOVE: dialog.OnMove(message); break;
    case WM_SIZE: dialog.OnSize(message); break;
    case WM_CLOSE: dialog.OnClose(message); break;
    case WM_DRAWITEM: dialog.OnDrawItem(message); break;
    case WM_KEYDOWN: dialog.OnKeyDown(message); break;
    case WM_KEYUP: dialog.OnKeyUp(message); break;
    case WM_CHAR: dialog.OnChar(message); break;
    case WM_INITDIALOG: dialog.OnInitDialog(message); break;
    case WM_COMMAND: dialog.OnCommandMsg(message); break;
    case WM_SYSCOMMAND:
      // The result is cleared first, so the dialog manager carries out the system command unless
      // OnSysCommand sets another result.
      message.result = 0;
      dialog.OnSysCommand(message);
      break;
    case WM_TIMER: dialog.OnTimer(message); break;
    case WM_CTLCOLOREDIT: message.result = 0; break;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: ControlColours(message); break;
    case WM_CTLCOLORDLG: message.result = reinterpret_cast<LRESULT>(PALETTE::DlgBrush); break;
    case WM_MOUSEMOVE: dialog.OnMouseMove(message); break;
    case WM_LBUTTONDOWN: dialog.OnLButtonDown(message); break;
    case WM_LBUTTONUP: dialog.OnLButtonUp(message); break;
    case WM_LBUTTONDBLCLK: dialog.OnLButtonDblClk(message); break;
    case WM_RBUTTONDOWN: dialog.OnRButtonDown(message); break;
    case WM_RBUTTONUP: dialog.OnRButtonUp(message); break;
    default: dialog.OnOtherMsg(message); break;
  }
  return message.result;
}
