// Window objects: the framework objects that own a Windows window or dialog, their creation
// attributes, and the process-wide registry through which the window procedures find them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/objet.h"
#include "windows/msg_info.h"
#include "windows/palette.h"

// What CreateWindowExA is given.
struct FEN_ATTRIB {
  DWORD style = WS_OVERLAPPEDWINDOW;
  DWORD exStyle = 0;  // not passed: windows are created with extended style 0
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  int width = CW_USEDEFAULT;
  int height = CW_USEDEFAULT;
  int32_t id = 0;  // the command or control identifier; the menu argument of the creation
  void* createParam = nullptr;
};

class FEN_OBJ : public OBJET, public PALETTE, public FEN_ATTRIB {
 public:
  // Marks an object whose dialog is being created and has no window handle yet.
  static inline const HWND kPendingWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(-1));

  // Registers the object (most recent first) and takes the parent window from the owner's window.
  explicit FEN_OBJ(OBJET* owner);
  // Leaves the registry; the window itself is not destroyed here.
  ~FEN_OBJ() override;

  int HasId(int32_t id) override { return id == this->id ? 1 : 0; }

  virtual int IsDialog() { return 0; }
  virtual void OnMeasureItem(MSG_INFO&) {}
  virtual void OnDrawItem(MSG_INFO&) {}
  virtual void OnCommand(MSG_INFO&) {}

  // Offers a command to the children, earliest added first: the first whose HasId accepts the low 16
  // bits of wParam gets it through OnCommand, and the result is 1; 0 when none took it.
  int RouteCommand(MSG_INFO& message);

  // Shows text (kept in a process-wide 256-byte buffer; none: the buffer's last text again) in a message
  // box owned by this object's window, with the application's name as caption.
  int WindowMessageBox(const char* text, UINT type);

  FEN_OBJ* registryNext() const { return registryNext_; }

  HWND hwnd = nullptr;
  HWND parentWindow = nullptr;

 private:
  FEN_OBJ* registryNext_ = nullptr;      // registered earlier
  FEN_OBJ* registryPrevious_ = nullptr;  // registered later
};

// The most recently registered object whose window is `window`; failing that, with acceptPending, the
// most recent object whose dialog is being created; else none.
FEN_OBJ* FindWindowObject(HWND window, int acceptPending);
