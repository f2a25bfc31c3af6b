// Stands in for a setup program in the launcher's tests: writes what it received into <own name>.log in
// its current folder (its command line on the first line, the current folder on the second) and ends
// with the exit code found in <own name>.exitcode there, 0 when there is none.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name = path;
  name = name.substr(name.find_last_of("\\/") + 1);
  name = name.substr(0, name.rfind('.'));

  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  if (FILE* log = std::fopen((name + ".log").c_str(), "w")) {
    std::fprintf(log, "%s\n%s\n", GetCommandLineA(), folder);
    std::fclose(log);
  }
  int code = 0;
  if (FILE* wanted = std::fopen((name + ".exitcode").c_str(), "r")) {
    if (std::fscanf(wanted, "%d", &code) != 1) code = 0;
    std::fclose(wanted);
  }
  return code;
}
