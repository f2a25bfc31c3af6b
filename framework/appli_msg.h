// Handlers of window messages registered by name. A main window offers every message to the handlers
// of its number before its own dispatch.
#pragma once

#include <windows.h>

#include "windows/msg_info.h"

class APPLI_MSG {
 public:
  static constexpr int kNameSize = 128;

  // Joins the handler list (most recent first) and registers the name with RegisterWindowMessageA. A
  // missing or empty name leaves the list again at once and registers nothing.
  explicit APPLI_MSG(const char* name);
  APPLI_MSG(const APPLI_MSG&) = delete;
  APPLI_MSG& operator=(const APPLI_MSG&) = delete;
  ~APPLI_MSG();

  virtual void Receive(MSG_INFO& message) = 0;

  UINT messageNumber() const { return messageNumber_; }
  const char* name() const { return name_; }
  APPLI_MSG* listNext() const { return listNext_; }

 private:
  APPLI_MSG* listNext_ = nullptr;      // constructed earlier
  APPLI_MSG* listPrevious_ = nullptr;  // constructed later
  UINT messageNumber_ = 0;
  char name_[kNameSize] = {};
  bool listed_ = false;

  void Unlink();
};

// Calls Receive on every handler of the message's number, most recent first; 1 if any was called.
int DispatchAppMessage(MSG_INFO& message);

// The relay of "KelPassLogMess": the low 16 bits of wParam are a report code, lParam the address of a
// text in this process (0: the empty text); both go to the report sinks.
class HWND_REC_LOG : public APPLI_MSG {
 public:
  HWND_REC_LOG() : APPLI_MSG("KelPassLogMess") {}
  void Receive(MSG_INFO& message) override;
};
