// What the window tests share: the window classes registered once, an application object that answers
// CanQuit as told, and a way to drain messages a test leaves in the queue.
#pragma once

#include <windows.h>

#include "framework/application.h"
#include "windows/fenetre.h"

class TestApplication : public MAIN {
 public:
  TestApplication() : MAIN("KelExe tests", GetModuleHandleA(nullptr), nullptr, "", SW_HIDE) {}
  int CanQuit() override { return canQuit; }
  int canQuit = 1;
};

inline void EnsureWindowClasses() {
  static const int registered = RegisterWindowClasses(GetModuleHandleA(nullptr));
  (void)registered;
}

// Removes every waiting message, the quit messages that closed main windows post included.
inline void DrainMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message != WM_QUIT) DispatchMessageA(&message);
  }
}
