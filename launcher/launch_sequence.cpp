#include "launcher/launch_sequence.h"

#include "framework/application.h"
#include "archive/tree_names.h"
#include "launcher/command_line.h"
#include "launcher/extraction.h"
#include "launcher/launch_options.h"
#include "launcher/launch_log.h"
#include "launcher/launch_plan.h"
#include "launcher/launcher_dialogs.h"
#include "launcher/launcher_words.h"
#include "launcher/open_payload.h"
#include "launcher/payload_tree.h"
#include "launcher/program_launch.h"
#include "launcher/publisher_resources.h"
#include "support/wide_text.h"

namespace {

constexpr int kPathSize = 256;
// The extraction folder, a backslash and a name of the top of the tree always fit.
constexpr int kProgramPathSize = kPathSize + 1 + static_cast<int>(kTreeNameMaxUnits) + 1;
constexpr char kSetupProgram[] = "install.exe";
constexpr int kMessageSize = 1024;
constexpr int kSystemTextSize = 512;

constexpr int kConfirmSize = 512;
wchar_t g_confirmText[kConfirmSize];

// Each failed step as the log names it.
constexpr const char* kStepWords[] = {"", "folder", "prepare", "write", "start", "clean-up", "changed", "damaged"};

// <folder>\<name>, the name UTF-8 as the plan holds it.
void ProgramPath(const wchar_t* folder, const char* name, wchar_t* path) {
  int position = 0;
  WideAppend(path, folder, kProgramPathSize, &position);
  WideAppend(path, L"\\", kProgramPathSize, &position);
  WideAppendUtf8(path, name, kProgramPathSize, &position);
}

// The log's first lines: which launcher, and what it was asked.
void LogStart() {
  wchar_t path[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  Log(sizeof(void*) == 8 ? "launcher %s, kelexe " KEL_VERSION " x64" : "launcher %s, kelexe " KEL_VERSION " x86",
      path);
  Log("command line %s", GetCommandLineW());
}

// Only a file that this run wrote whole may be started: an old one that could not be replaced, or one
// the payload does not hold, is a program that cannot be started.
bool WrittenWhole(const StartableFile& file, const wchar_t* folder, LaunchFailure& failure) {
  if (file.written) return true;
  ReportStartFailure(file.error);
  failure.Record(LaunchStep::kStart, file.error, file.name, folder);
  return false;
}

// The system's text for a Windows error, in the user's language, without its final line break; empty
// when the system has none.
void SystemText(uint32_t error, wchar_t* text, int size) {
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                static_cast<DWORD>(size), nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
  text[length] = 0;
}

}  // namespace

H_FEN::H_FEN(const char* title) : MAIN_FENETRE(title) {
  Create();
  // Straight to the system's own handling: the window is an ANSI one, and its procedure would take the
  // title through the system's code page.
  if (hwnd && HasPublisherTitle()) DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(LauncherTitle()));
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
  const LauncherWords words = ReadLauncherWords(OwnArguments(GetCommandLineW()));
  if (words.logFile[0]) OpenLaunchLog(words.logFile);
  LogStart();
  // An unattended install must not wait for a click nobody gives: its exit code tells.
  const bool unattended = IsUnattended(commandLine);
  Outcome outcome;
  int result = 0;
  uint32_t exitCode = 0;
  if (words.help || words.unclear) {
    if (words.unclear) {
      Log("a kelexe: word is not known or lacks its value");
      exitCode = ERROR_INVALID_PARAMETER;
    }
    if (words.help || !unattended) {
      wchar_t text[kTextMaxLength + 1];
      CurrentTexts().Format(kTextWords, nullptr, nullptr, text, kTextMaxLength + 1);
      MessageBoxW(hwnd, text, LauncherTitle(), MB_OK | (words.unclear ? MB_ICONERROR : MB_ICONINFORMATION));
    }
  } else {
    result = Launch(commandLine, ReadLaunchOptions(CurrentInstanceHandle()),
                    words.unpackFolder[0] ? words.unpackFolder : nullptr, outcome);
    if (outcome.failure.Failed()) {
      result = 0;
      exitCode = outcome.failure.ExitCode();
      wchar_t systemText[kSystemTextSize];
      SystemText(exitCode, systemText, kSystemTextSize);
      const LaunchFailure& failure = outcome.failure;
      Log("failed (%a) %s in %s: error %u, %s", kStepWords[static_cast<int>(failure.step)], failure.name,
          failure.folder, exitCode, systemText);
      if (!unattended) ShowFailure(failure, systemText);
    } else if (outcome.setupWaited) {
      exitCode = outcome.setupExitCode;
    }
  }
  Exit(exitCode);
  return result;
}

void H_FEN::Exit(uint32_t exitCode) {
  Log("exit code %u", exitCode);
  if (MAIN* application = CurrentApplication()) application->exitCode = static_cast<int32_t>(exitCode);
}

void H_FEN::ShowFailure(const LaunchFailure& failure, const wchar_t* systemText) {
  wchar_t text[kMessageSize];
  FailureMessage(failure, systemText, text, kMessageSize);
  MessageBoxW(hwnd, text, LauncherTitle(), MB_OK | MB_ICONERROR);
}

bool H_FEN::Extract(wchar_t* folderPath, const LauncherPayload& payload, const ExtractionNotes& notes,
                    LaunchFailure& failure) {
  // Only a finished extraction leaves a folder to start programs from.
  const INT_PTR extracted = RunDialog(new CtExtractDlg(this, folderPath, kPathSize, &payload, notes), 1);
  if (extracted == 1) return true;
  failure.Record(LaunchStep::kPrepare, extracted == -1 ? GetLastError() : kGeneralFailure, "", nullptr);
  return false;
}

int H_FEN::Launch(const char* commandLine, uint16_t options, const wchar_t* unpackFolder, Outcome& outcome) {
  const LauncherPayload payload = FindPayload(CurrentInstanceHandle());
  LaunchFailure& failure = outcome.failure;
  // Every file, no question asked, nothing started: the administrator takes it from there.
  if (unpackFolder) {
    wchar_t folderPath[kPathSize] = {};
    ExtractionNotes notes;
    notes.failure = &failure;
    notes.unpackFolder = unpackFolder;
    return Extract(folderPath, payload, notes, failure) ? 1 : 0;
  }
  LaunchPlan plan;
  if (payload.tail) {
    // The plan is in the index, the tail's first entry: the launcher's files are checked and that entry
    // read, no more, before the question.
    PayloadTree tree;
    const int32_t opened = tree.Open(payload);
    if (tree.RecordFault(failure)) return 0;
    plan = ScanTreePlan(tree.tree(), opened);
  } else {
    plan = ScanPayload(payload.archive);
  }
  // A damaged tree is no "nothing to install": the user is told the installer is damaged.
  if (plan.damaged) {
    failure.Record(LaunchStep::kPrepare, kPayloadDamaged, "", nullptr);
    return 0;
  }

  const LauncherTexts& texts = CurrentTexts();
  if (!plan.productName[0] && !plan.autoInstallName[0]) {
    wchar_t text[kTextMaxLength + 1];
    texts.Format(kTextNothingToInstall, nullptr, nullptr, text, kTextMaxLength + 1);
    Log("nothing to install");
    MessageBoxW(hwnd, text, LauncherTitle(), MB_OK);
    return 0;
  }
  if (plan.productName[0]) {
    wchar_t product[kPlanNameSize];
    int position = 0;
    WideAppendAnsi(product, plan.productName, kPlanNameSize, &position);
    texts.Format(kTextConfirm, product, nullptr, g_confirmText, kConfirmSize);
    // A dialog that cannot be created (-1) has been reported; it counts as a confirmation.
    if (RunDialog(new IST_DLG(this, g_confirmText, commandLine), 1) == 0) {
      Log("the user declined");
      return 0;
    }
  }

  const bool wait = options & kLaunchWait;
  wchar_t folderPath[kPathSize] = {};
  StartableFile startable[2];
  StartableFile& autoInstall = startable[0];
  StartableFile& setupProgram = startable[1];
  autoInstall.name = plan.autoInstallName;
  setupProgram.name = kSetupProgram;
  WrittenFiles written(payload);
  const int result = LaunchFromFolder(plan, payload, folderPath, {startable, 2, &failure, &written}, wait, outcome);
  // The programs started have ended, or hold what they need themselves: the run lets go of its files,
  // and gives the folder back when it kept it. Then, once every program this run started has ended,
  // a waiting launcher removes what it wrote; a file still held is left.
  written.LetGo();
  if (wait && !outcome.stillRunning && folderPath[0]) written.RemoveFrom(folderPath);
  return result;
}

int H_FEN::LaunchFromFolder(const LaunchPlan& plan, const LauncherPayload& payload, wchar_t* folderPath,
                            const ExtractionNotes& notes, bool wait, Outcome& outcome) {
  LaunchFailure& failure = outcome.failure;
  const StartableFile& autoInstall = notes.startable[0];
  const StartableFile& setupProgram = notes.startable[1];
  if (!Extract(folderPath, payload, notes, failure)) return 0;

  wchar_t programPath[kProgramPathSize];
  if (plan.autoInstallName[0]) {
    if (!WrittenWhole(autoInstall, folderPath, failure)) return 0;
    ProgramPath(folderPath, plan.autoInstallName, programPath);
    uint32_t startError = 0;
    Log("start %s", programPath);
    const int exitCode = LaunchAndWait(programPath, nullptr, 1, &startError);
    if (startError == 0) Log("ended with exit code %u", static_cast<uint32_t>(exitCode));
    if (exitCode == 0) {
      // An automatic install that ended with 0 has said that nothing more is to be done.
      if (startError != 0) failure.Record(LaunchStep::kStart, startError, plan.autoInstallName, folderPath);
      return 0;
    }
  }
  if (!plan.productName[0]) return 1;

  if (!WrittenWhole(setupProgram, folderPath, failure)) return 0;
  ProgramPath(folderPath, kSetupProgram, programPath);
  // install.exe inherits the held files and goes on holding them once the launcher has ended. A run
  // that keeps the folder to itself waits for it all the same, to give the folder back afterwards.
  WrittenFiles& written = *notes.written;
  const wchar_t* arguments = OwnArguments(GetCommandLineW());
  Log("start %s %s", programPath, arguments);
  const SetupRun run = RunSetupCommand(programPath, arguments, wait || written.FolderKept(),
                                       {written.Handles(), written.HandleCount()});
  if (run.startError != 0) {
    failure.Record(LaunchStep::kStart, run.startError, kSetupProgram, folderPath);
    return 0;
  }
  if (run.waited) Log("ended with exit code %u", run.exitCode);
  // Only a launcher packed to wait hands install.exe's exit code on.
  outcome.setupWaited = wait && run.waited;
  outcome.setupExitCode = run.exitCode;
  outcome.stillRunning = !run.waited;
  return 1;
}
