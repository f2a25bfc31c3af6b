/*
 * Binds window objects to real windows and turns each message into a call of a virtual handler.
 * PasseWndProc finds the object in window long 0, binding it through FindWindowObject on the first
 * message that finds it unbound. It then hands a MSG_INFO record to DispatchMsg, which picks the
 * handler from kMessageTable. DispatchMsg returns either the record's result or, when the handler
 * set useDefault, Windows' default processing. A window object deletes itself on WM_DESTROY, and
 * its destructor unbinds the window if the object goes first.
 */
#include "windows/fenetre.h"

#include "framework/application.h"
#include "support/text_utilities.h"

namespace {

// This is the default style of each FENETRE; because it includes WS_CHILD, Create succeeds only
// when parentWindow is set.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU;
constexpr char kChildClass[] = "OW_CHILD";
constexpr char kMainClass[] = "OW_MAIN";

using Handler = void (FENETRE::*)(MSG_INFO&);

struct MessageEntry {
  UINT message;
  Handler handler;
};

// The dispatch table; WM_SYSCOMMAND is handled before it, any other message goes to OnOtherMsg.
constexpr MessageEntry kMessageTable[] = {
    {WM_CREATE, &FENETRE::OnCreate},
    {WM_DESTROY, &FENETRE::OnDestroy},
    {WM_MOVE, &FENETRE::OnMove},
    {WM_SIZE, &FENETRE::OnSize},
    {WM_ACTIVATE, &FENETRE::OnActivate},
    {WM_SETFOCUS, &FENETRE::OnSetFocus},
    {WM_KILLFOCUS, &FENETRE::OnKillFocus},
    {WM_PAINT, &FENETRE::OnPaint},
    {WM_CLOSE, &FENETRE::OnClose},
    {WM_QUERYENDSESSION, &FENETRE::OnQueryEndSession},
    {WM_DRAWITEM, &FENETRE::OnDrawItem},
    {WM_MEASUREITEM, &FENETRE::OnMeasureItem},
    {WM_SETFONT, &FENETRE::OnSetFont},
    {WM_NCPAINT, &FENETRE::OnNcPaint},
    {WM_GETDLGCODE, &FENETRE::OnGetDlgCode},
    {WM_NCLBUTTONDOWN, &FENETRE::OnNcLButtonDown},
    {WM_NCLBUTTONUP, &FENETRE::OnNcLButtonUp},
    {WM_NCLBUTTONDBLCLK, &FENETRE::OnNcLButtonDblClk},
    {WM_KEYDOWN, &FENETRE::OnKeyDown},
    {WM_KEYUP, &FENETRE::OnKeyUp},
    {WM_CHAR, &FENETRE::OnChar},
    {WM_COMMAND, &FENETRE::OnCommandMsg},
    {WM_TIMER, &FENETRE::OnTimer},
    {WM_HSCROLL, &FENETRE::OnHScroll},
    {WM_VSCROLL, &FENETRE::OnVScroll},
    {WM_MENUCHAR, &FENETRE::OnMenuChar},
    {WM_CTLCOLOREDIT, &FENETRE::OnCtlColorEdit},
    {WM_MOUSEMOVE, &FENETRE::OnMouseMove},
    {WM_LBUTTONDOWN, &FENETRE::OnLButtonDown},
    {WM_LBUTTONUP, &FENETRE::OnLButtonUp},
    {WM_LBUTTONDBLCLK, &FENETRE::OnLButtonDblClk},
    {WM_RBUTTONDOWN, &FENETRE::OnRButtonDown},
    {WM_RBUTTONUP, &FENETRE::OnRButtonUp},
    {WM_PARENTNOTIFY, &FENETRE::OnParentNotify},
};

// A linear scan takes the first entry for the message; a message with no entry goes to OnOtherMsg,
// which asks for the default processing.
Handler HandlerOf(UINT message) {
  for (const MessageEntry& entry : kMessageTable)
    if (entry.message == message) return entry.handler;
  return &FENETRE::OnOtherMsg;
}

}  // namespace

// hInstance starts as the application's instance and is replaced only by a non-null instance
// argument.
FENETRE::FENETRE(OBJET* owner, const char* title, HINSTANCE instance)
    : FEN_OBJ(owner), hInstance(CurrentInstanceHandle()) {
  style = kChildStyle;
  TextCopy(this->title, title ? title : "", kTitleSize);
  if (instance) hInstance = instance;
}

FENETRE::~FENETRE() {
  // A window that outlives its object (a child window deleted with its owner before its own
  // WM_DESTROY) must not lead the window procedure to the deleted object.
  if (hwnd && hwnd != kPendingWindow && IsWindow(hwnd) && GetWindowLongPtrA(hwnd, 0) == reinterpret_cast<LONG_PTR>(this))
    SetWindowLongPtrA(hwnd, 0, 0);
}

// Returns 1 once CanClose agrees, whatever DestroyWindow does; the object itself is deleted later,
// in OnDestroy.
int FENETRE::Close() {
  if (!CanClose()) return 0;
  DestroyWindow(hwnd);
  return 1;
}

LRESULT CALLBACK FENETRE::PasseWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The record starts with result 0 and useDefault false, so a handler that touches neither makes
  // the message return 0 without default processing.
  MSG_INFO record{window, message, wParam, lParam, 0, false};
  auto* object = reinterpret_cast<FENETRE*>(GetWindowLongPtrA(window, 0));
  if (!object) {
    // Not bound yet: the first message after the creation finds the object by its handle.
    // Window objects are windows or dialogs, and a dialog's messages go to the dialog procedure.
    FEN_OBJ* found = FindWindowObject(window, 0);
    if (!found || found->IsDialog()) return DefWindowProcA(window, message, wParam, lParam);
    object = static_cast<FENETRE*>(found);
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(object));
  }
  return object->DispatchMsg(record);
}

LRESULT FENETRE::DispatchMsg(MSG_INFO& message) {
  if (message.message == WM_SYSCOMMAND) {
    // Windows' own processing follows unless the handler says otherwise.
    message.useDefault = true;
    OnSysCommand(message);
  } else {
    (this->*HandlerOf(message.message))(message);
  }
  if (message.useDefault) return DefWindowProcA(message.hwnd, message.message, message.wParam, message.lParam);
  return message.result;
}

void FENETRE::TitleFromMsg(MSG_INFO& message) {
  TextCopy(title, reinterpret_cast<const char*>(message.lParam), kTitleSize);
}

void FENETRE::OnPaint(MSG_INFO& message) {
  PAINTSTRUCT paint;
  HDC context = BeginPaint(message.hwnd, &paint);
  Paint(context, paint);
  EndPaint(message.hwnd, &paint);
}

void FENETRE::OnClose(MSG_INFO&) { CloseTree(1); }

void FENETRE::OnDestroy(MSG_INFO& message) {
  // The window long is cleared before the delete so no later message reaches the deleted object
  // through it, and hwnd is cleared so the destructor leaves the window alone.
  SetWindowLongPtrA(message.hwnd, 0, 0);
  hwnd = nullptr;
  delete this;
}

void FENETRE::OnHScroll(MSG_INFO& message) {
  // The position is 16 bits, so values up to 65535 pass intact; bar is the scroll bar control, or
  // null for the window's own bars. Other codes, such as SB_ENDSCROLL, are ignored.
  const uint16_t position = HIWORD(message.wParam);
  const HWND bar = reinterpret_cast<HWND>(message.lParam);
  switch (LOWORD(message.wParam)) {
    case SB_LINEUP: OnHLineUp(position); break;
    case SB_LINEDOWN: OnHLineDown(position); break;
    case SB_PAGEUP: OnHPageUp(position); break;
    case SB_PAGEDOWN: OnHPageDown(position); break;
    case SB_THUMBPOSITION: OnHThumbPosition(position, bar); break;
    case SB_THUMBTRACK: OnHThumbTrack(position, bar); break;
    default: break;
  }
}

void FENETRE::OnVScroll(MSG_INFO& message) {
  const uint16_t position = HIWORD(message.wParam);
  const HWND bar = reinterpret_cast<HWND>(message.lParam);
  switch (LOWORD(message.wParam)) {
    case SB_LINEUP: OnVLineUp(position); break;
    case SB_LINEDOWN: OnVLineDown(position); break;
    case SB_PAGEUP: OnVPageUp(position); break;
    case SB_PAGEDOWN: OnVPageDown(position); break;
    case SB_THUMBPOSITION: OnVThumbPosition(position, bar); break;
    case SB_THUMBTRACK: OnVThumbTrack(position, bar); break;
    default: break;
  }
}

void FENETRE::OnCommandMsg(MSG_INFO& message) {
  if (!RouteCommand(message)) DoCommand(message);
}

void FENETRE::OnQueryEndSession(MSG_INFO& message) {
  MAIN_INSTANCE* application = CurrentInstance();
  // result stays 0, refusing the session end, unless the application allows quitting and CloseTree
  // closes the tree; a missing application counts as allowing it.
  if ((!application || application->CanQuit()) && CloseTree(1)) message.result = 1;
}

HWND FENETRE::Create() {
  if (hwnd) return nullptr;
  // id goes in the menu argument, which Windows takes as a child window's identifier; createParam
  // reaches WM_CREATE as its creation data.
  hwnd = CreateWindowExA(0, isMain ? kMainClass : kChildClass, title, style, x, y, width, height, parentWindow,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), hInstance, createParam);
  // OnCreated runs even when CreateWindowExA returned null, so it must cope with a null hwnd.
  OnCreated();
  return hwnd;
}

int RegisterWindowClasses(HINSTANCE instance) {
  WNDCLASSA windowClass{};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = FENETRE::PasseWndProc;
  windowClass.cbWndExtra = sizeof(LONG_PTR);  // window long 0 holds the object
  windowClass.hInstance = instance;
  windowClass.hIcon = PALETTE::ChildIcon;
  windowClass.hCursor = PALETTE::ArrowCursor;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(PALETTE::ChildBackground);
  windowClass.lpszClassName = kChildClass;
  if (!RegisterClassA(&windowClass)) return 0;
  // The same structure is reused, so the main class keeps the child's procedure, extra bytes,
  // cursor and instance, but drops CS_DBLCLKS.
  windowClass.style = 0;
  windowClass.hIcon = PALETTE::MainIcon;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(PALETTE::MainBackground);
  windowClass.lpszClassName = kMainClass;
  return RegisterClassA(&windowClass) ? 1 : 0;
}
