/*
 * Puts the launcher's text and button words into its dialog and enlarges the dialog so that the
 * text fits. ShowDialogTexts switches the controls to the system's message font when the texts are
 * translated and sets the button words. It then measures the text with Needed at the area's width.
 * A longer word widens the area, up to nine tenths of the screen, and the text is measured again;
 * a taller result adds height. The buttons move by both amounts, and the dialog grows by them too.
 */
#include "launcher/dialog_layout.h"

#include "launcher/launcher_dialogs.h"

namespace {

// The system's message font, made once and deleted at the end of the process.
class MessageFont {
 public:
  // Runs at process exit, because g_messageFont is a static object.
  ~MessageFont() {
    if (font_) DeleteObject(font_);
  }
  HFONT Get() {
    if (!font_) {
      NONCLIENTMETRICSW metrics{};
      metrics.cbSize = sizeof metrics;
      // When the metrics cannot be read, font_ stays null and Get tries again on its next call;
      // the caller then keeps the template's font.
      if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    return font_;
  }

 private:
  HFONT font_ = nullptr;
};

MessageFont g_messageFont;

// A child's rectangle in its dialog's client coordinates.
RECT ChildRect(HWND dialog, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  // Maps both corners at once, as a RECT's two corners lie in memory as two POINTs.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Shifts a control by dx and dy and widens it by grow, keeping its height; a missing control is
// skipped.
void Move(HWND dialog, HWND child, int dx, int dy, int grow) {
  if (!child) return;
  const RECT rect = ChildRect(dialog, child);
  SetWindowPos(child, nullptr, rect.left + dx, rect.top + dy, rect.right - rect.left + grow, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The room the text takes at the given width, as the static control draws it (centred, broken at words).
SIZE Needed(HWND area, const wchar_t* text, int width) {
  HDC dc = GetDC(area);
  // Measures in the font the control draws with, which may be the message font just set.
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(area, WM_GETFONT, 0, 0)));
  RECT rect{0, 0, width, 0};
  // DT_CALCRECT only measures: it sets rect's right and bottom to the extent of the wrapped text.
  DrawTextW(dc, text, -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(area, dc);
  return {rect.right, rect.bottom};
}

}  // namespace

void ShowDialogTexts(HWND dialog, const wchar_t* text, const LauncherTexts& texts) {
  HWND area = GetDlgItem(dialog, kTextArea);
  HWND ok = GetDlgItem(dialog, kOkButton);
  HWND quit = GetDlgItem(dialog, kQuitButton);
  if (texts.Translated()) {
    if (HFONT font = g_messageFont.Get())
      for (HWND control : {area, ok, quit})
        if (control) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    wchar_t word[kTextMaxLength + 1];
    texts.Format(kTextOk, nullptr, nullptr, word, kTextMaxLength + 1);
    if (ok) SetWindowTextW(ok, word);
    texts.Format(kTextQuit, nullptr, nullptr, word, kTextMaxLength + 1);
    if (quit) SetWindowTextW(quit, word);
  }
  if (!area) return;
  SetWindowTextW(area, text);

  const RECT box = ChildRect(dialog, area);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  // A word longer than the line widens the dialog, within the screen.
  const int room = GetSystemMetrics(SM_CXSCREEN) * 9 / 10;
  RECT frame;
  GetWindowRect(dialog, &frame);
  SIZE needed = Needed(area, text, width);
  int wider = needed.cx > width ? needed.cx - width : 0;
  // The widening is capped so that the frame stays within room; a frame already wider than room
  // makes it negative, which the next line turns to 0. Example: a 1000-pixel screen gives room
  // 900, so a 700-pixel frame whose text needs 300 more widens by 200.
  if (wider > room - (frame.right - frame.left)) wider = room - (frame.right - frame.left);
  if (wider < 0) wider = 0;
  // Measured again at the new width, since the text may now need fewer lines.
  if (wider > 0) needed = Needed(area, text, width + wider);
  const int taller = needed.cy > height ? needed.cy - height : 0;
  // Text that already fits leaves the layout untouched.
  if (wider == 0 && taller == 0) return;
  SetWindowPos(area, nullptr, box.left, box.top, width + wider, height + taller, SWP_NOZORDER | SWP_NOACTIVATE);
  // The buttons shift right by the widening and down by the added height, keeping clear of the
  // grown area.
  Move(dialog, ok, wider, taller, 0);
  Move(dialog, quit, wider, taller, 0);
  // SWP_NOMOVE keeps the dialog's position; only its outer size grows.
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + wider, frame.bottom - frame.top + taller,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
