#include "launcher/launch_sequence.h"

#include "framework/application.h"
#include "framework/report_sinks.h"
#include "launcher/launch_plan.h"
#include "launcher/launcher_dialogs.h"
#include "launcher/open_payload.h"
#include "launcher/program_launch.h"
#include "support/formatted_text.h"
#include "support/text_utilities.h"

namespace {

constexpr int kPathSize = 256;
constexpr char kSetupProgram[] = "install.exe";
// The quoted program path and a command line of up to 511 characters: never cut.
constexpr int kSetupCommandSize = kPathSize + 2 + sizeof kSetupProgram + 1 + kCommandLineSize;

char g_confirmText[512];

// <folder>\<name> into path; false (reported as a program that cannot be created) when it does not fit,
// since a cut path would start another program.
bool AutoInstallPath(const char* folder, const char* name, char* path) {
  int position = 0;
  TextCopy(path, folder, kPathSize, &position);
  const int before = position;
  TextCopy(path, name, kPathSize, &position);
  if (position - before == TextLen(name)) return true;
  char text[256];
  FormatText(text, sizeof text, "Erreur CreateProcess %d", ERROR_FILENAME_EXCED_RANGE);
  ReportToSinks(kReportProcess, text);
  return false;
}

// "<folder>\install.exe" and, when there is one, a blank and the command line. The program path is
// quoted: temporary paths often hold blanks.
void SetupCommand(const char* folder, const char* commandLine, char* command) {
  int position = 0;
  TextCopy(command, "\"", kSetupCommandSize, &position);
  TextCopy(command, folder, kSetupCommandSize, &position);
  TextCopy(command, kSetupProgram, kSetupCommandSize, &position);
  TextCopy(command, "\"", kSetupCommandSize, &position);
  if (commandLine && commandLine[0]) {
    TextCopy(command, " ", kSetupCommandSize, &position);
    TextCopy(command, commandLine, kSetupCommandSize, &position);
  }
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
  // Only a finished extraction leaves a folder to start programs from.
  if (RunDialog(new CtExtractDlg(this, folderPath, kPathSize, &payload), 1) != 1) return 0;
  int position = TextLen(folderPath);
  if (position == 0 || folderPath[position - 1] != '\\') TextCopy(folderPath, "\\", kPathSize, &position);

  if (plan.autoInstallName[0]) {
    char autoInstallPath[kPathSize];
    if (!AutoInstallPath(folderPath, plan.autoInstallName, autoInstallPath)) return 0;
    if (LaunchAndWait(autoInstallPath, nullptr, 1) == 0) return 0;
  }
  if (!plan.productName[0]) return 1;

  char setupCommand[kSetupCommandSize];
  SetupCommand(folderPath, commandLine, setupCommand);
  RunSetupCommand(setupCommand);
  return 1;
}
