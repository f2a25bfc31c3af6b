// A small application on the framework, for the tests that need a whole program or a second process.
//   gui_probe close             the main window closes itself at once; the loop ends, exit code 0
//   gui_probe quit7             a quit message carrying 7 ends the loop; the exit code is still 0
//   gui_probe serve FILE        a single instance that waits; a hand-over writes its value to FILE, a
//                               request to come forward writes "forward"; either then closes it
//   gui_probe handover VALUE    finds the running instance and hands VALUE over
//   gui_probe forward           finds the running instance and asks it to come forward
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/application.h"
#include "windows/main_fenetre.h"

namespace {

const char* g_mode = "";
const char* g_argument = "";

void WriteResult(const char* text) {
  if (FILE* file = std::fopen(g_argument, "w")) {
    std::fputs(text, file);
    std::fclose(file);
  }
}

class ProbeWindow : public MAIN_FENETRE {
 public:
  ProbeWindow() : MAIN_FENETRE("gui probe") {}
  void OnCreated() override {
    if (std::strcmp(g_mode, "close") == 0) PostMessageA(hwnd, WM_CLOSE, 0, 0);
    if (std::strcmp(g_mode, "quit7") == 0) PostQuitMessage(7);
  }
};

class ProbeApplication : public MAIN {
 public:
  using MAIN::MAIN;
  int ActivateShowCommand() override { return SW_HIDE; }
  int WantsSingleInstance() override { return std::strcmp(g_mode, "close") != 0 && std::strcmp(g_mode, "quit7") != 0; }
  void CreateMainWindow() override {
    mainWindow = new ProbeWindow;
    mainWindow->Create();
  }
  int HandOverToRunning(LPARAM* value) override {
    if (std::strcmp(g_mode, "handover") != 0) return 0;
    *value = std::atoi(g_argument);
    return 1;
  }
  void ActivateMainWindow(LPARAM value) override {
    MAIN::ActivateMainWindow(value);
    WriteResult("forward");
    PostMessageA(mainWindow->hwnd, WM_CLOSE, 0, 0);
  }
  void ReceiveHandOver(LPARAM value) override {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    WriteResult(text);
    PostMessageA(mainWindow->hwnd, WM_CLOSE, 0, 0);
  }
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  if (__argc >= 2) g_mode = __argv[1];
  if (__argc >= 3) g_argument = __argv[2];
  return ApplicationEntry<ProbeApplication>(instance, previous, commandLine, show);
}
