#include "launcher/launcher_dialogs.h"

#include <commctrl.h>

#include "framework/application.h"
#include "launcher/command_line.h"
#include "launcher/dialog_layout.h"
#include "support/text_utilities.h"
#include "support/wide_text.h"

namespace {

constexpr char kTemplate[] = "AUTO_IST";
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressPeriod = 100;  // milliseconds

}  // namespace

IST_DLG::IST_DLG(OBJET* owner, const wchar_t* confirmation, const char* launcherCommandLine)
    : M_DIALOG(owner, kTemplate) {
  int position = 0;
  WideAppend(confirmText, confirmation ? confirmation : L"", kConfirmSize, &position);
  if (launcherCommandLine) TextCopy(commandLine, launcherCommandLine, sizeof commandLine);
}

void IST_DLG::OnInitDialog(MSG_INFO&) {
  ShowDialogTexts(hwnd, confirmText, CurrentTexts());
  CenterOnScreen(0, 0);
  // As if the user had pressed "OK", once the dialog's loop takes the command.
  if (IsUnattended(commandLine)) PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
}

CtExtractDlg::CtExtractDlg(OBJET* owner, wchar_t* folderPath, int32_t folderPathSize, const LauncherPayload* payload,
                           const ExtractionNotes& notes)
    : M_DIALOG(owner, kTemplate),
      folderPath(folderPath),
      folderPathSize(folderPathSize),
      payload(payload),
      notes(notes) {}

CtExtractDlg::~CtExtractDlg() {
  // The dialog only ends once the work has; this is for a dialog that never ran.
  if (worker_) {
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
  }
}

void CtExtractDlg::OnInitDialog(MSG_INFO&) {
  ShowWindow(GetDlgItem(hwnd, kOkButton), SW_HIDE);
  ShowWindow(GetDlgItem(hwnd, kQuitButton), SW_HIDE);
  wchar_t text[kTextMaxLength + 1];
  CurrentTexts().Format(kTextPreparing, nullptr, nullptr, text, kTextMaxLength + 1);
  ShowDialogTexts(hwnd, text, CurrentTexts());
  CenterOnScreen(0, 0);
  AddProgressBar();
  PostMessageA(hwnd, WM_COMMAND, kStartCommand, 0);
}

// Where the buttons were, under the text: the bar spans the text area's width.
void CtExtractDlg::AddProgressBar() {
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  HWND area = GetDlgItem(hwnd, kTextArea);
  HWND button = GetDlgItem(hwnd, kOkButton);
  if (!area || !button) return;
  RECT text, row;
  GetWindowRect(area, &text);
  GetWindowRect(button, &row);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&text), 2);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&row), 2);
  const int height = (row.bottom - row.top) * 2 / 3;
  const int top = row.top + (row.bottom - row.top - height) / 2;
  bar_ = CreateWindowExA(0, PROGRESS_CLASSA, nullptr, WS_CHILD | WS_VISIBLE, text.left, top, text.right - text.left,
                         height, hwnd, reinterpret_cast<HMENU>(kProgressBar), CurrentInstanceHandle(), nullptr);
  if (bar_) SendMessageA(bar_, PBM_SETRANGE32, 0, ExtractionProgress::kWhole);
}

// The unpacking runs on a thread of its own, from its first step (the total it reckons) to its last: the
// dialog goes on painting, showing the progress and answering the system, which would otherwise offer
// the user to end a program that does not respond.
void CtExtractDlg::DoCommand(MSG_INFO& message) {
  if (LOWORD(message.wParam) != kStartCommand || worker_ || done_) return;
  if (!payload) {
    EndDlg(0);
    return;
  }
  notes.progress = &progress_;
  worker_ = CreateThread(nullptr, 0, Work, this, 0, nullptr);
  if (!worker_) {
    // Without a thread, the unpacking runs here, as it always could.
    Work(this);
    Finish();
    return;
  }
  SetTimer(hwnd, kProgressTimer, kProgressPeriod, nullptr);
}

DWORD WINAPI CtExtractDlg::Work(void* self) {
  auto& dialog = *static_cast<CtExtractDlg*>(self);
  dialog.extracted_ = ExtractPayload(dialog.folderPath, dialog.folderPathSize, *dialog.payload, dialog.notes);
  dialog.done_.store(true);
  // Wakes the dialog at once rather than at its next tick.
  PostMessageA(dialog.hwnd, WM_TIMER, kProgressTimer, 0);
  return 0;
}

void CtExtractDlg::OnTimer(MSG_INFO&) {
  if (bar_) SendMessageA(bar_, PBM_SETPOS, progress_.permille.load(std::memory_order_relaxed), 0);
  if (worker_ && done_.load()) Finish();
}

void CtExtractDlg::Finish() {
  KillTimer(hwnd, kProgressTimer);
  if (worker_) {
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
    worker_ = nullptr;
  }
  done_.store(true);
  if (bar_) SendMessageA(bar_, PBM_SETPOS, progress_.permille.load(), 0);
  notes.progress = nullptr;
  EndDlg(extracted_ ? 1 : 0);
}

// Neither Escape nor closing ends the dialog while the files are being written: the launch waits for
// the extraction's outcome.
void CtExtractDlg::OnOk(MSG_INFO&) {}
void CtExtractDlg::OnCancel(MSG_INFO&) {}
