// The drawing resources that every window and dialog shares: system colours, brushes, pens, the
// classes' icons and cursor. Created once at start-up, released when the main window object goes.
#pragma once

#include <windows.h>

#include "windows/exported.h"

class PALETTE {
 public:
  // The system colour of an index; GetSysColor at start-up, another source in tests.
  using ColourSource = COLORREF (*)(int index);

  // Creates the 24 members in their fixed order; CtlBrush, BackColor and FacePen take the colour read
  // first, whatever the system colour says by the time they are made. A failed creation leaves none (0).
  static void CreatePalette(ColourSource colour = DefaultColour);

  // For the common dialogs: the dialog brush for WM_CTLCOLORDLG; for WM_CTLCOLORSTATIC the text and
  // background colours (those that are not 0) and the control brush; 0 for anything else.
  static KEL_EXPORTED UINT_PTR CALLBACK CommDlgHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  static COLORREF FaceColor;
  static HBRUSH DlgBrush;
  static HBRUSH ShadowBrush;
  static HBRUSH HighlightBrush;
  static HBRUSH RedBrush;
  static HBRUSH BlueBrush;
  static HBRUSH GreenBrush;
  static HBRUSH CtlBrush;
  static HBRUSH BlackBrush;
  static COLORREF TextColor;
  static COLORREF BackColor;
  static HICON MainIcon;
  static HICON ChildIcon;
  static HCURSOR ArrowCursor;
  static HPEN FacePen;
  static HPEN ShadowPen;
  static HPEN ShadowPen2;
  static HPEN BtnFacePen;
  static HPEN BtnFacePen2;
  static HPEN HighlightPen;
  static HPEN HighlightPen2;
  static HPEN WhitePen;
  static HPEN BlackPen;
  static HPEN HairPen;

  // The class backgrounds: system colour indexes plus one, as window classes take them.
  static constexpr INT_PTR ChildBackground = COLOR_WINDOW + 1;
  static constexpr INT_PTR MainBackground = COLOR_APPWORKSPACE + 1;

 private:
  static COLORREF DefaultColour(int index) { return GetSysColor(index); }
};

// Releases every created member that is not none, brushes, icons, cursor, then pens, and sets each back
// to none, so a second release finds nothing to release. Colours and backgrounds stay.
void ReleasePalette();
