#include "launcher/launch_sequence.h"

#include "framework/application.h"
#include "launcher/extraction.h"
#include "launcher/launch_plan.h"
#include "launcher/launcher_dialogs.h"
#include "launcher/open_payload.h"
#include "launcher/program_launch.h"
#include "support/formatted_text.h"
#include "support/text_utilities.h"

namespace {

constexpr int kPathSize = 256;
constexpr char kSetupProgram[] = "install.exe";

char g_confirmText[512];

// <folder>\<name> into path; false (reported as a program that cannot be created) when it does not fit,
// since a cut path would start another program.
bool AutoInstallPath(const char* folder, const char* name, char* path) {
  int position = 0;
  TextCopy(path, folder, kPathSize, &position);
  const int before = position;
  TextCopy(path, name, kPathSize, &position);
  if (position - before == TextLen(name)) return true;
  ReportStartFailure(ERROR_FILENAME_EXCED_RANGE);
  return false;
}

// Only a file that this run wrote whole may be started: an old one that could not be replaced, or a cut
// one, is reported as a program that cannot be started.
bool WrittenWhole(const StartableFile& file) {
  if (!file.written) ReportStartFailure(file.error);
  return file.written;
}

}  // namespace

H_FEN::H_FEN(const char* title) : MAIN_FENETRE(title) {
  Create();
  ShowWindow(hwnd, SW_HIDE);
}

void H_FEN::OnCreated() { PostMessageA(hwnd, WM_COMMAND, kLaunchCommand, 0); }

void H_FEN::DoCommand(MSG_INFO& message) {
  if (LOWORD(message.wParam) != kLaunchCommand) return;
  RunLaunch(CommandLineCopy());
  // Whatever the launch gave, the window closes, and with it the program.
  PostMessageA(hwnd, WM_CLOSE, 0, 0);
}

int H_FEN::RunLaunch(const char* commandLine) {
  const PayloadArchive payload = OpenPayload(CurrentInstanceHandle());
  const LaunchPlan plan = ScanPayload(payload);

  if (!plan.productName[0] && !plan.autoInstallName[0]) {
    WindowMessageBox("Aucune information d'installation !", MB_OK);
    return 0;
  }
  if (plan.productName[0]) {
    FormatText(g_confirmText, sizeof g_confirmText, "Ce programme va lancer l'installation de :\r\n\r\n%s",
               plan.productName);
    // A dialog that cannot be created (-1) has been reported; it counts as a confirmation.
    if (RunDialog(new IST_DLG(this, g_confirmText, commandLine), 1) == 0) return 0;
  }

  char folderPath[kPathSize] = {};
  StartableFile startable[2];
  StartableFile& autoInstall = startable[0];
  StartableFile& setupProgram = startable[1];
  autoInstall.name = plan.autoInstallName;
  setupProgram.name = kSetupProgram;
  // Only a finished extraction leaves a folder to start programs from.
  if (RunDialog(new CtExtractDlg(this, folderPath, kPathSize, &payload, startable, 2), 1) != 1) return 0;
  int position = TextLen(folderPath);
  if (position == 0 || folderPath[position - 1] != '\\') TextCopy(folderPath, "\\", kPathSize, &position);

  if (plan.autoInstallName[0]) {
    char autoInstallPath[kPathSize];
    if (!AutoInstallPath(folderPath, plan.autoInstallName, autoInstallPath)) return 0;
    if (!WrittenWhole(autoInstall) || LaunchAndWait(autoInstallPath, nullptr, 1) == 0) return 0;
  }
  if (!plan.productName[0]) return 1;

  if (!WrittenWhole(setupProgram)) return 1;
  char setupPath[kPathSize + sizeof kSetupProgram];
  position = 0;
  TextCopy(setupPath, folderPath, sizeof setupPath, &position);
  TextCopy(setupPath, kSetupProgram, sizeof setupPath, &position);
  RunSetupCommand(setupPath, commandLine);
  return 1;
}
