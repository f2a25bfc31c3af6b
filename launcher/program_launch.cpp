#include "launcher/program_launch.h"

#include "archive/memory_block.h"
#include "framework/application.h"
#include "framework/report_sinks.h"
#include "support/formatted_text.h"
#include "support/wide_text.h"

namespace {

constexpr DWORD kPollMilliseconds = 100;
// The longest command line that the system takes, terminator included.
constexpr int kCommandLineLimit = 32768;

// shell32 is loaded only for the rare program that needs it: the launcher starts without it, and
// DLLs come from the system folder only.
BOOL ShellExecuteFromShell32(SHELLEXECUTEINFOW* info) {
  using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
  static ShellExecuteExFunction shellExecuteEx = nullptr;
  if (!shellExecuteEx) {
    if (HMODULE shell = LoadLibraryA("shell32.dll"))
      shellExecuteEx = reinterpret_cast<ShellExecuteExFunction>(
          reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteExW")));
  }
  if (!shellExecuteEx) return FALSE;
  return shellExecuteEx(info);
}

// The program through the shell, which asks for the user's consent to run it as administrator; `mask`
// adds SEE_MASK_NOCLOSEPROCESS where the caller waits for it. False with the error in GetLastError.
bool StartThroughShell(const wchar_t* path, const wchar_t* arguments, ULONG mask, HANDLE* process) {
  wchar_t folder[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH + 1, folder);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Done before the launcher goes on (it ends soon after); the launcher reports failures itself.
  info.fMask = mask | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = path;
  info.lpParameters = arguments && arguments[0] ? arguments : nullptr;
  info.lpDirectory = folder;
  info.nShow = SW_SHOW;
  if (!g_programStarter.shellExecute(&info)) return false;
  if (process) *process = info.hProcess;
  return true;
}

// The functions that give a new program a list of handles to inherit, from Windows Vista on; looked up,
// so that the launcher still starts where they are missing.
struct HandleListCalls {
  BOOL(WINAPI* initialize)(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD, PSIZE_T);
  BOOL(WINAPI* update)(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD_PTR, PVOID, SIZE_T, PVOID, PSIZE_T);
  void(WINAPI* release)(LPPROC_THREAD_ATTRIBUTE_LIST);
};

HandleListCalls FindHandleListCalls() {
  HandleListCalls calls{};
  if (HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
    calls.initialize = reinterpret_cast<decltype(calls.initialize)>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "InitializeProcThreadAttributeList")));
    calls.update = reinterpret_cast<decltype(calls.update)>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "UpdateProcThreadAttribute")));
    calls.release = reinterpret_cast<decltype(calls.release)>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "DeleteProcThreadAttributeList")));
  }
  if (!calls.initialize || !calls.update || !calls.release) calls = {};
  return calls;
}

// The startup information's attribute list that names the handles a program inherits: exactly those,
// not whatever else the launcher may have been given as inheritable by its own parent.
class HandleList {
 public:
  explicit HandleList(InheritedHandles inherited)
      : calls_(FindHandleListCalls()), block_(ListSize(calls_, inherited), CtMem::kAsTaken) {
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(block_.data());
    SIZE_T size = static_cast<SIZE_T>(block_.size());
    if (!list || !calls_.initialize(list, 1, 0, &size)) return;
    initialized_ = list;
    if (calls_.update(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, const_cast<HANDLE*>(inherited.handles),
                      static_cast<SIZE_T>(inherited.count) * sizeof(HANDLE), nullptr, nullptr))
      list_ = list;
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  ~HandleList() {
    if (initialized_) calls_.release(initialized_);
  }

  // Null when the program inherits nothing.
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  // The list's size for one attribute; 0 when there is nothing to inherit or no way to.
  static int32_t ListSize(const HandleListCalls& calls, InheritedHandles inherited) {
    if (inherited.count <= 0 || !inherited.handles || !calls.initialize) return 0;
    SIZE_T size = 0;
    calls.initialize(nullptr, 1, 0, &size);
    return size < 0x10000 ? static_cast<int32_t>(size) : 0;
  }

  HandleListCalls calls_;
  CtMem block_;
  LPPROC_THREAD_ATTRIBUTE_LIST initialized_ = nullptr;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The program's exit code once it has ended, the application's messages served meanwhile. The end is
// read from the handle, not from the exit code, so that a program that ends with 259 (STILL_ACTIVE) is
// not taken for a running one.
DWORD ExitCodeOnceEnded(HANDLE process) {
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    if (MAIN_INSTANCE* application = CurrentInstance()) {
      application->IdleWait(kPollMilliseconds);
    } else {
      WaitForSingleObject(process, kPollMilliseconds);
    }
  }
  DWORD exitCode = 1;
  GetExitCodeProcess(process, &exitCode);
  return exitCode;
}

// Reported, and given back as the error: never 0, so that a failure never passes for a start.
uint32_t StartFailure(DWORD error) {
  if (error == 0) error = ERROR_GEN_FAILURE;
  ReportStartFailure(error);
  return error;
}

}  // namespace

ProgramStarter g_programStarter = {CreateProcessW, ShellExecuteFromShell32};

void ReportStartFailure(uint32_t error) {
  char text[256];
  FormatText(text, sizeof text, "Erreur CreateProcess %d", error);
  ReportToSinks(kReportProcess, text);
}

int LaunchAndWait(const wchar_t* path, const wchar_t* arguments, int wait, uint32_t* startError) {
  if (startError) *startError = 0;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.wShowWindow = SW_SHOW;  // not applied: dwFlags leaves the program to open its windows its own way
  PROCESS_INFORMATION started{};
  HANDLE process = nullptr;
  if (g_programStarter.createProcess(path, const_cast<wchar_t*>(arguments), nullptr, nullptr, FALSE,
                                     DETACHED_PROCESS, nullptr, nullptr, &startup, &started)) {
    CloseHandle(started.hThread);
    process = started.hProcess;
  } else if (GetLastError() != kErrorElevationRequired ||
             !StartThroughShell(path, arguments, wait ? SEE_MASK_NOCLOSEPROCESS : 0, &process)) {
    const uint32_t error = StartFailure(GetLastError());
    if (startError) *startError = error;
    return 0;
  }
  const DWORD exitCode = wait && process ? ExitCodeOnceEnded(process) : 1;
  if (process) CloseHandle(process);
  return static_cast<int>(exitCode);
}

SetupRun RunSetupCommand(const wchar_t* path, const wchar_t* arguments, bool wait, InheritedHandles inherited) {
  SetupRun run;
  const int length = WideLen(path) + 3 + WideLen(arguments) + 1;
  if (length > kCommandLineLimit) {
    run.startError = StartFailure(ERROR_FILENAME_EXCED_RANGE);
    return run;
  }
  CtMem block(static_cast<int32_t>(length * sizeof(wchar_t)));
  wchar_t* command = reinterpret_cast<wchar_t*>(block.data());
  if (!command) {
    run.startError = StartFailure(ERROR_NOT_ENOUGH_MEMORY);
    return run;
  }
  int position = 0;
  // Quoted: temporary paths often hold blanks.
  WideAppend(command, L"\"", length, &position);
  WideAppend(command, path, length, &position);
  WideAppend(command, L"\"", length, &position);
  if (arguments && arguments[0]) {
    WideAppend(command, L" ", length, &position);
    WideAppend(command, arguments, length, &position);
  }
  // As WinExec starts a program: shown, its windows its own.
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_SHOW;
  const HandleList handles(inherited);
  DWORD flags = 0;
  if (handles.list()) {
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = handles.list();
    flags = EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION started{};
  HANDLE process = nullptr;
  bool throughShell = false;
  if (g_programStarter.createProcess(path, command, nullptr, nullptr, handles.list() != nullptr, flags, nullptr,
                                     nullptr, &startup.StartupInfo, &started)) {
    CloseHandle(started.hThread);
    process = started.hProcess;
  } else if (GetLastError() == kErrorElevationRequired &&
             StartThroughShell(path, arguments, SEE_MASK_NOCLOSEPROCESS, &process)) {
    throughShell = true;
  } else {
    run.startError = StartFailure(GetLastError());
    return run;
  }
  if ((wait || throughShell) && process) {
    run.exitCode = ExitCodeOnceEnded(process);
    run.waited = true;
  }
  if (process) CloseHandle(process);
  return run;
}
