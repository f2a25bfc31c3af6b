#include "launcher/launcher_dialogs.h"

#include "launcher/command_line.h"
#include "support/text_utilities.h"

namespace {
constexpr char kTemplate[] = "AUTO_IST";
}

IST_DLG::IST_DLG(OBJET* owner, const char* confirmation, const char* launcherCommandLine)
    : M_DIALOG(owner, kTemplate) {
  TextCopy(confirmText, confirmation ? confirmation : "", sizeof confirmText);
  if (launcherCommandLine) TextCopy(commandLine, launcherCommandLine, sizeof commandLine);
}

void IST_DLG::OnInitDialog(MSG_INFO&) {
  CenterOnScreen(0, 0);
  SetWindowTextA(GetDlgItem(hwnd, kTextArea), confirmText);
  // As if the user had pressed "OK", once the dialog's loop takes the command.
  if (IsUnattended(commandLine)) PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
}

CtExtractDlg::CtExtractDlg(OBJET* owner, wchar_t* folderPath, int32_t folderPathSize, const PayloadArchive* archive,
                           const ExtractionNotes& notes)
    : M_DIALOG(owner, kTemplate),
      folderPath(folderPath),
      folderPathSize(folderPathSize),
      archive(archive),
      notes(notes) {}

void CtExtractDlg::OnInitDialog(MSG_INFO&) {
  CenterOnScreen(0, 0);
  ShowWindow(GetDlgItem(hwnd, kOkButton), SW_HIDE);
  ShowWindow(GetDlgItem(hwnd, kQuitButton), SW_HIDE);
  SetWindowTextA(GetDlgItem(hwnd, kTextArea), "... pr\xE9paration de l'installation ...");
  PostMessageA(hwnd, WM_COMMAND, kStartCommand, 0);
}

void CtExtractDlg::DoCommand(MSG_INFO& message) {
  if (LOWORD(message.wParam) != kStartCommand) return;
  const int extracted =
      archive ? ExtractPayload(folderPath, folderPathSize, *archive, notes) : 0;
  EndDialog(hwnd, extracted ? 1 : 0);
}
