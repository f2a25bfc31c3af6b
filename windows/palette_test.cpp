/*
 * Tests the palette of shared colours, brushes, pens, cursors and icons: that it already exists
 * during static initialisation, which system colour reading each object takes when created with an
 * injected colour reader, how the common dialog hook answers colour messages, and how release
 * treats null and released entries. The fixture releases the palette and calls CreatePalette()
 * after every test, so fields a test overwrites or nulls never reach the next test.
 */
#include "windows/palette.h"

#include <gtest/gtest.h>

namespace {

// Read during the static initialisation, after the palette's own place in the start-up order.
const bool g_createdAtStartUp = PALETTE::DlgBrush && PALETTE::HairPen && PALETTE::ArrowCursor && PALETTE::MainIcon;

// Counts readings; reset before each creation so the green channel numbers them from 1.
int g_reads = 0;

// Every reading gives another colour, as if the system colours changed all the time.
COLORREF ChangingColour(int index) { return RGB(index, ++g_reads, 1); }

// GetObjectA fills the zeroed LOGBRUSH with the brush's creation colour.
COLORREF BrushColour(HBRUSH brush) {
  LOGBRUSH info{};
  GetObjectA(brush, sizeof info, &info);
  return info.lbColor;
}

COLORREF PenColour(HPEN pen) {
  LOGPEN info{};
  GetObjectA(pen, sizeof info, &info);
  return info.lopnColor;
}

class Palette : public ::testing::Test {
 protected:
  void TearDown() override {
    ReleasePalette();
    PALETTE::CreatePalette();
  }
};

TEST_F(Palette, CreatedAtStartUpInOrder) {
  EXPECT_TRUE(g_createdAtStartUp);

  ReleasePalette();
  g_reads = 0;
  // With ChangingColour, reading 1 sets FaceColor to green 1, reading 2 goes to DlgBrush, and
  // CtlBrush, FacePen and BackColor reuse reading 1; TextColor gets reading 5.
  PALETTE::CreatePalette(ChangingColour);
  EXPECT_EQ(PALETTE::FaceColor, RGB(COLOR_BTNFACE, 1, 1));
  EXPECT_EQ(BrushColour(PALETTE::DlgBrush), RGB(COLOR_BTNFACE, 2, 1)) << "read again for the dialog brush";
  EXPECT_EQ(BrushColour(PALETTE::CtlBrush), PALETTE::FaceColor) << "the first reading, not a new one";
  EXPECT_EQ(PALETTE::BackColor, PALETTE::FaceColor);
  EXPECT_EQ(PenColour(PALETTE::FacePen), PALETTE::FaceColor);
  EXPECT_EQ(PALETTE::TextColor, RGB(COLOR_BTNTEXT, 5, 1)) << "the fifth reading: after three brushes";
  EXPECT_EQ(BrushColour(PALETTE::RedBrush), RGB(0xFF, 0, 0));
  EXPECT_EQ(PenColour(PALETTE::WhitePen), RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(PALETTE::ChildBackground, COLOR_WINDOW + 1);
  EXPECT_EQ(PALETTE::MainBackground, COLOR_APPWORKSPACE + 1);
}

TEST_F(Palette, CommDlgHookColours) {
  HDC context = CreateCompatibleDC(nullptr);
  SetTextColor(context, RGB(1, 2, 3));
  SetBkColor(context, RGB(4, 5, 6));
  // The dialog message needs no context; button and edit messages return 0 and leave the context's
  // text colour unchanged.
  EXPECT_EQ(PALETTE::CommDlgHook(nullptr, WM_CTLCOLORDLG, 0, 0), reinterpret_cast<UINT_PTR>(PALETTE::DlgBrush));
  EXPECT_EQ(PALETTE::CommDlgHook(nullptr, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(context), 0), 0u);
  EXPECT_EQ(PALETTE::CommDlgHook(nullptr, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(context), 0), 0u);
  EXPECT_EQ(GetTextColor(context), RGB(1, 2, 3));

  PALETTE::TextColor = 0;  // black text: the context keeps its own
  PALETTE::BackColor = RGB(9, 9, 9);
  // Static controls get CtlBrush and BackColor as background, while a black TextColor leaves the
  // text colour alone.
  EXPECT_EQ(PALETTE::CommDlgHook(nullptr, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context), 0),
            reinterpret_cast<UINT_PTR>(PALETTE::CtlBrush));
  EXPECT_EQ(GetTextColor(context), RGB(1, 2, 3));
  EXPECT_EQ(GetBkColor(context), RGB(9, 9, 9));
  DeleteDC(context);
}

TEST_F(Palette, ReleaseSkipsWhatIsNone) {
  HBRUSH red = PALETTE::RedBrush;
  // Null entries must be skipped by release, not passed to deletion.
  PALETTE::BlueBrush = nullptr;
  PALETTE::HairPen = nullptr;
  ReleasePalette();
  EXPECT_EQ(PALETTE::RedBrush, nullptr);
  // GetObjectType returns 0 once a handle names no GDI object.
  EXPECT_EQ(GetObjectType(red), 0u) << "the brush was deleted";
  ReleasePalette();  // a second release finds nothing left to release
}

}  // namespace
