// The application's main window: registered-message handlers see each message first, the application
// is asked before it closes, and its destruction ends the message loop.
#pragma once

#include "windows/fenetre.h"

class MAIN_FENETRE : public FENETRE {
 public:
  // A top-level window (WS_OVERLAPPEDWINDOW) of the class "OW_MAIN".
  explicit MAIN_FENETRE(const char* title);
  // Releases the shared drawing resources, then is destroyed as a FENETRE.
  ~MAIN_FENETRE() override;

  LRESULT DispatchMsg(MSG_INFO& message) override;
  // Closes only when the application's CanQuit agrees.
  void OnClose(MSG_INFO& message) override;
  // Calls OnQuit and posts the quit message; the object stays until the application deletes it.
  void OnDestroy(MSG_INFO& message) override;
  virtual void OnQuit() {}
};
