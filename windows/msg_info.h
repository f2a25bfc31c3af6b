// One window or dialog message on its way to a handler operation.
#pragma once

#include <windows.h>

struct MSG_INFO {
  HWND hwnd;
  UINT message;
  // Handlers may change the parameters too: the default processing receives them as left.
  WPARAM wParam;
  LPARAM lParam;
  // Given back to Windows: 0 from the window procedure, 1 from the dialog procedures, unless a
  // handler changes it.
  LRESULT result;
  // Set after its handler: the window dispatch returns DefWindowProcA's value instead of result.
  bool useDefault;
};
