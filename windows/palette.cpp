/*
 * Defines the shared drawing resources as class statics, all empty until a start-up object calls
 * CreatePalette at its fixed place in the static initialisation order. CreatePalette fills them
 * from a colour source. ReleasePalette frees the handles and resets them, and CommDlgHook hands
 * the same colours to common dialogs. The dialog dispatch and this hook read TextColor, BackColor
 * and the brushes, so they depend on creation having run.
 */
#include "windows/palette.h"

#include <initializer_list>

#include "support/static_order.h"

COLORREF PALETTE::FaceColor = 0;
HBRUSH PALETTE::DlgBrush = nullptr;
HBRUSH PALETTE::ShadowBrush = nullptr;
HBRUSH PALETTE::HighlightBrush = nullptr;
HBRUSH PALETTE::RedBrush = nullptr;
HBRUSH PALETTE::BlueBrush = nullptr;
HBRUSH PALETTE::GreenBrush = nullptr;
HBRUSH PALETTE::CtlBrush = nullptr;
HBRUSH PALETTE::BlackBrush = nullptr;
COLORREF PALETTE::TextColor = 0;
COLORREF PALETTE::BackColor = 0;
HICON PALETTE::MainIcon = nullptr;
HICON PALETTE::ChildIcon = nullptr;
HCURSOR PALETTE::ArrowCursor = nullptr;
HPEN PALETTE::FacePen = nullptr;
HPEN PALETTE::ShadowPen = nullptr;
HPEN PALETTE::ShadowPen2 = nullptr;
HPEN PALETTE::BtnFacePen = nullptr;
HPEN PALETTE::BtnFacePen2 = nullptr;
HPEN PALETTE::HighlightPen = nullptr;
HPEN PALETTE::HighlightPen2 = nullptr;
HPEN PALETTE::WhitePen = nullptr;
HPEN PALETTE::BlackPen = nullptr;
HPEN PALETTE::HairPen = nullptr;

void PALETTE::CreatePalette(ColourSource colour) {
  // Read once here; CtlBrush, BackColor and FacePen reuse this value instead of asking the source
  // again.
  FaceColor = colour(COLOR_BTNFACE);
  DlgBrush = CreateSolidBrush(colour(COLOR_BTNFACE));
  ShadowBrush = CreateSolidBrush(colour(COLOR_BTNSHADOW));
  HighlightBrush = CreateSolidBrush(colour(COLOR_BTNHIGHLIGHT));
  RedBrush = CreateSolidBrush(RGB(0xFF, 0, 0));
  BlueBrush = CreateSolidBrush(RGB(0, 0, 0xFF));
  GreenBrush = CreateSolidBrush(RGB(0, 0xFF, 0));
  CtlBrush = CreateSolidBrush(FaceColor);
  BlackBrush = CreateSolidBrush(0);
  TextColor = colour(COLOR_BTNTEXT);
  // The background equals the face colour, so ControlColours sets it on each control unless the
  // face is black (0).
  BackColor = FaceColor;
  MainIcon = LoadIconA(nullptr, IDI_APPLICATION);
  ChildIcon = LoadIconA(nullptr, IDI_APPLICATION);
  ArrowCursor = LoadCursorA(nullptr, IDC_ARROW);
  FacePen = CreatePen(PS_SOLID, 1, FaceColor);
  ShadowPen = CreatePen(PS_SOLID, 1, colour(COLOR_BTNSHADOW));
  ShadowPen2 = CreatePen(PS_SOLID, 2, colour(COLOR_BTNSHADOW));
  BtnFacePen = CreatePen(PS_SOLID, 1, colour(COLOR_BTNFACE));
  BtnFacePen2 = CreatePen(PS_SOLID, 2, colour(COLOR_BTNFACE));
  HighlightPen = CreatePen(PS_SOLID, 1, colour(COLOR_BTNHIGHLIGHT));
  HighlightPen2 = CreatePen(PS_SOLID, 2, colour(COLOR_BTNHIGHLIGHT));
  WhitePen = CreatePen(PS_SOLID, 1, RGB(0xFF, 0xFF, 0xFF));
  BlackPen = CreatePen(PS_SOLID, 1, 0);
  // A width of 0 makes a pen one pixel wide whatever the mapping mode.
  HairPen = CreatePen(PS_SOLID, 0, 0);
}

namespace {

template <typename Handle, typename Release>
void ReleaseEach(Release release, std::initializer_list<Handle*> members) {
  for (Handle* member : members) {
    // Null members are skipped instead of being passed to the release function; every member,
    // released or not, ends as nullptr.
    if (*member) release(*member);
    *member = nullptr;
  }
}

// Built among the static objects, after those that come before it in the start-up order.
struct PaletteAtStartUp {
  // Runs during static initialisation, before the program's entry point, with GetSysColor as the
  // colour source.
  PaletteAtStartUp() { PALETTE::CreatePalette(); }
} paletteAtStartUp KEL_STATIC_ORDER(kStaticOrderPalette);

}  // namespace

void ReleasePalette() {
  ReleaseEach<HBRUSH>(DeleteObject, {&PALETTE::DlgBrush, &PALETTE::CtlBrush, &PALETTE::ShadowBrush,
                                     &PALETTE::HighlightBrush, &PALETTE::BlackBrush, &PALETTE::RedBrush,
                                     &PALETTE::BlueBrush, &PALETTE::GreenBrush});
  ReleaseEach<HICON>(DestroyIcon, {&PALETTE::MainIcon, &PALETTE::ChildIcon});
  ReleaseEach<HCURSOR>(DestroyCursor, {&PALETTE::ArrowCursor});
  ReleaseEach<HPEN>(DeleteObject, {&PALETTE::FacePen, &PALETTE::ShadowPen, &PALETTE::ShadowPen2,
                                   &PALETTE::BtnFacePen, &PALETTE::BtnFacePen2, &PALETTE::HighlightPen,
                                   &PALETTE::HighlightPen2, &PALETTE::WhitePen, &PALETTE::BlackPen,
                                   &PALETTE::HairPen});
}

UINT_PTR CALLBACK PALETTE::CommDlgHook(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    // Returning the brush answers the colour message; 0 for other messages lets the common dialog
    // process them itself.
    case WM_CTLCOLORDLG:
      return reinterpret_cast<UINT_PTR>(DlgBrush);
    case WM_CTLCOLORSTATIC: {
      HDC context = reinterpret_cast<HDC>(wParam);
      if (TextColor != 0) SetTextColor(context, TextColor);
      if (BackColor != 0) SetBkColor(context, BackColor);
      return reinterpret_cast<UINT_PTR>(CtlBrush);
    }
    default:
      return 0;
  }
}
