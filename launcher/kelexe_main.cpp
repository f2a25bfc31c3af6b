// The launcher's entry point.
#include <windows.h>

#include "framework/application.h"
#include "launcher/appli.h"

namespace {

// A launcher is often run from a Downloads folder, where a planted DLL could be loaded in place of a
// system one: DLLs come from the system folder only. Looked up, not imported, so that systems without
// the call still start the launcher.
void LoadDllsFromTheSystemFolderOnly() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  if (HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
    if (auto set = reinterpret_cast<SetDirectories>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories"))))
      set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand) {
  LoadDllsFromTheSystemFolderOnly();
  return ApplicationEntry<APPLI>(instance, previousInstance, commandLine, showCommand);
}
