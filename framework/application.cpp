/*
 * Holds the process-wide current application and instance, the kept command line and a quit flag,
 * and runs MAIN's life. Run registers classes only without a previous instance and builds the main
 * window through InitInstance. It then queries other instances over the application's registered
 * message, and either posts one request to the instance found and ends, or enters the message
 * loop. Receive answers that protocol. PumpMessages and IdleWait dispatch messages outside the
 * loop and share g_quitSeen with it.
 */
#include "framework/application.h"

#include "framework/clock.h"
#include "windows/fenetre.h"
#include "windows/main_fenetre.h"
#include "windows/palette.h"

namespace {

MAIN_INSTANCE* g_currentInstance = nullptr;
MAIN* g_currentApplication = nullptr;
char g_commandLine[kCommandLineSize];
bool g_quitSeen = false;

// wParam of the application's registered message.
constexpr WPARAM kComeForward = 1;
constexpr WPARAM kTakeValue = 2;
constexpr WPARAM kInstanceRunning = 256;
// The query broadcast by a starting instance, with its window in lParam; 256 is the reply, sent
// back carrying the replier's window.
constexpr WPARAM kIsInstanceRunning = 0xFFFF;

}  // namespace

MAIN_INSTANCE* CurrentInstance() { return g_currentInstance; }
MAIN* CurrentApplication() { return g_currentApplication; }
HINSTANCE CurrentInstanceHandle() { return g_currentInstance ? g_currentInstance->instance() : nullptr; }
const char* ApplicationName() { return g_currentApplication ? g_currentApplication->name : ""; }
const char* CommandLineCopy() { return g_commandLine; }
bool QuitSeen() { return g_quitSeen; }

int AppMessageBox(const char* text, UINT type, HWND owner) { return MessageBoxA(owner, text, ApplicationName(), type); }

void KeepCommandLine(const char* commandLine) { TextCopy(g_commandLine, commandLine ? commandLine : "", kCommandLineSize); }

void LoadMainIcon(HINSTANCE instance) {
  if (PALETTE::MainIcon) DestroyIcon(PALETTE::MainIcon);
  PALETTE::MainIcon = LoadIconA(instance, "G_ICON");
}

MAIN_INSTANCE::MAIN_INSTANCE(HINSTANCE instance) : instance_(instance) {
  // A second instance object only warns and then replaces the first; either destructor clears the
  // pointer, whichever object it belongs to.
  if (g_currentInstance) AppMessageBox("Cr\xE9" "ation multiple MAIN_INSTANCE ", MB_OK, nullptr);
  g_currentInstance = this;
}

MAIN_INSTANCE::~MAIN_INSTANCE() { g_currentInstance = nullptr; }

MAIN::MAIN(const char* name, HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine,
           int showCommand)
    : MAIN_INSTANCE(instance),
      APPLI_MSG(name),
      previousInstance(previousInstance),
      showCommand(showCommand),
      commandLine(commandLine) {
  // A null name is stored as ""; APPLI_MSG got the raw name, so for null or empty the application
  // is unlisted with number 0.
  TextCopy(this->name, name ? name : "", kNameSize);
  g_currentApplication = this;
}

MAIN::~MAIN() { g_currentApplication = nullptr; }

HWND MAIN::MainWindowHandle() const { return mainWindow ? mainWindow->hwnd : nullptr; }

void MAIN::RegisterClasses() { RegisterWindowClasses(instance()); }

void MAIN::CreateMainWindow() {
  mainWindow = new MAIN_FENETRE(name);
  mainWindow->Create();
  ShowWindow(mainWindow->hwnd, showCommand);
}

void MAIN::ActivateMainWindow(LPARAM) {
  if (!mainWindow) return;
  ShowWindow(mainWindow->hwnd, ActivateShowCommand());
  SetActiveWindow(mainWindow->hwnd);
}

void MAIN::BroadcastInstanceQuery() {
  SendMessageA(HWND_BROADCAST, messageNumber(), kIsInstanceRunning, reinterpret_cast<LPARAM>(MainWindowHandle()));
}

void MAIN::Receive(MSG_INFO& message) {
  const HWND other = reinterpret_cast<HWND>(message.lParam);
  switch (message.wParam) {
    case kIsInstanceRunning:
      // An instance hears its own broadcast too.
      if (other != MainWindowHandle())
        SendMessageA(other, messageNumber(), kInstanceRunning, reinterpret_cast<LPARAM>(MainWindowHandle()));
      break;
    case kInstanceRunning:
      // message.hwnd is the window the reply was delivered to, so a reply naming that same window
      // is not another instance.
      if (other != message.hwnd) otherInstance = other;
      break;
    case kComeForward:
      ActivateMainWindow(message.lParam);
      break;
    case kTakeValue:
      ReceiveHandOver(message.lParam);
      break;
    default:
      break;
  }
}

void MAIN::Run() {
  if (!previousInstance) RegisterClasses();
  InitInstance();
  // Cleared before the query because replies set it while the broadcast runs: SendMessageA waits
  // for each receiver, and each receiver's reply is itself sent.
  otherInstance = nullptr;
  if (WantsSingleInstance()) BroadcastInstanceQuery();
  if (otherInstance) {
    LPARAM value = 0;
    if (HandOverToRunning(&value)) {
      PostMessageA(otherInstance, messageNumber(), kTakeValue, value);
    } else {
      PostMessageA(otherInstance, messageNumber(), kComeForward, value);
      // The new instance's window is destroyed without its loop ever running; exitCode stays as it
      // was.
      if (mainWindow && mainWindow->hwnd) DestroyWindow(mainWindow->hwnd);
    }
  } else {
    MessageLoop();
  }
  if (mainWindow) {
    delete mainWindow;
    mainWindow = nullptr;
  }
}

void MAIN::TranslateAndDispatch(MSG& message) {
  // A message turned into an accelerator command skips TranslateMessage, but DispatchMessageA
  // still runs for every message.
  if (!accelerators || !TranslateAcceleratorA(MainWindowHandle(), accelerators, &message)) TranslateMessage(&message);
  DispatchMessageA(&message);
}

void MAIN::MessageLoop() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    // A quit already taken by PumpMessages ends the loop here, and the message just fetched is
    // dropped undispatched.
    if (g_quitSeen) return;
    if (modelessDialog && IsDialogMessageA(modelessDialog, &message)) continue;
    TranslateAndDispatch(message);
  }
}

int PumpMessages() {
  MAIN* application = g_currentApplication;
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    GetMessageA(&message, nullptr, 0, 0);
    // Returns at the first message the dialog takes, leaving any others queued.
    if (application && application->modelessDialog && IsDialogMessageA(application->modelessDialog, &message))
      return 1;
    if (application) {
      application->TranslateAndDispatch(message);
    } else {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    // WM_QUIT is dispatched like other messages and pumping goes on; only the flag records it for
    // MessageLoop.
    if (message.message == WM_QUIT) g_quitSeen = true;
  }
  return 1;
}

void MAIN::IdleWait(uint32_t milliseconds) {
  const uint32_t start = ClockMillis();
  for (;;) {
    PumpMessages();
    // Zero pumps once and never waits.
    if (milliseconds == 0) return;
    // Compared as elapsed time, so the wait also ends across the 2^32 wrap of the clock.
    const uint32_t elapsed = ClockMillis() - start;
    if (elapsed >= milliseconds) return;
    // Sleep until input arrives or the rest of the time has passed; MWMO_INPUTAVAILABLE wakes at once
    // for messages that are already queued.
    MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}
