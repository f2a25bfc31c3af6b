// The application object: one per program, holding the instance handle and the name, creating the main
// window and running the message loop until that window is gone.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/appli_msg.h"
#include "support/text_utilities.h"

class MAIN_FENETRE;

// The root of the application classes: the instance handle, and the current application of the process.
class MAIN_INSTANCE {
 public:
  // Becomes the current application; a second one says "Création multiple MAIN_INSTANCE " first.
  explicit MAIN_INSTANCE(HINSTANCE instance);
  MAIN_INSTANCE(const MAIN_INSTANCE&) = delete;
  MAIN_INSTANCE& operator=(const MAIN_INSTANCE&) = delete;

  // Dispatches waiting messages until `milliseconds` have passed on ClockMillis.
  virtual void IdleWait(uint32_t) {}
  // Asked by the main window before it closes, and by windows before a session ends.
  virtual int CanQuit() { return 1; }

  HINSTANCE instance() const { return instance_; }

 protected:
  // Not virtual: an application object is never deleted through this class.
  ~MAIN_INSTANCE();

 private:
  HINSTANCE instance_;
};

class MAIN : public MAIN_INSTANCE, public APPLI_MSG {
 public:
  static constexpr int kNameSize = 80;

  // The name (at most 79 characters kept) is also registered, in full, as the application's message.
  MAIN(const char* name, HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int showCommand);
  ~MAIN();

  void IdleWait(uint32_t milliseconds) override;
  int CanQuit() override { return 1; }
  virtual int WantsSingleInstance() { return 0; }
  // May fill *value, which is posted to the running instance; a non-zero answer hands it over (request
  // 2) instead of asking the running instance to come forward (request 1).
  virtual int HandOverToRunning(LPARAM*) { return 0; }
  virtual void ActivateMainWindow(LPARAM value);
  virtual void ReceiveHandOver(LPARAM) {}
  virtual void RegisterClasses();
  virtual void InitInstance() { CreateMainWindow(); }
  virtual void CreateMainWindow();
  virtual void MessageLoop();
  virtual int ActivateShowCommand() { return SW_SHOW; }

  // The single-instance protocol on the application's registered message.
  void Receive(MSG_INFO& message) override;

  // Registers the classes, creates the main window, then either hands over to a running instance or
  // runs the message loop; deletes the main window object at the end.
  void Run();

  char name[kNameSize] = {};
  int32_t exitCode = 0;
  HWND modelessDialog = nullptr;
  HINSTANCE previousInstance;
  int showCommand;
  const char* commandLine;
  HACCEL accelerators = nullptr;
  HWND otherInstance = nullptr;
  MAIN_FENETRE* mainWindow = nullptr;

 private:
  void BroadcastInstanceQuery();
  HWND MainWindowHandle() const;
  // Accelerators, then TranslateMessage, then DispatchMessageA, as both loops do.
  void TranslateAndDispatch(MSG& message);
  friend int PumpMessages();
};

// The current application (none before the entry point builds it and after it is gone).
MAIN_INSTANCE* CurrentInstance();
MAIN* CurrentApplication();
// The current application's instance handle, or none.
HINSTANCE CurrentInstanceHandle();
// The current application's name, for message box captions ("" without an application).
const char* ApplicationName();

// Dispatches the waiting messages without blocking; a quit message taken here is remembered, so that
// the message loop ends at the next message it receives. Returns 1.
int PumpMessages();
bool QuitSeen();

// MessageBoxA with the application's name as caption.
int AppMessageBox(const char* text, UINT type, HWND owner);

// The command line as the entry point received it, cut to 511 characters.
constexpr int kCommandLineSize = 512;
const char* CommandLineCopy();

// The entry's work around the application object, shared by every Application type.
void KeepCommandLine(const char* commandLine);
void LoadMainIcon(HINSTANCE instance);

// The application entry: keeps a copy of the command line, builds the application on its stack, gives
// the class "OW_MAIN" the program's icon "G_ICON", runs it and returns its exit code.
template <typename Application>
int ApplicationEntry(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int showCommand) {
  KeepCommandLine(commandLine);
  Application application("KelExe", instance, previousInstance, commandLine, showCommand);
  LoadMainIcon(instance);
  application.Run();
  return application.exitCode;
}
