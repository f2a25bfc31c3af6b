// Stands in for a setup program in the launcher's tests: writes what it received into <own name>.log in
// its current folder (its command line on the first line, the current folder on the second, both in
// UTF-8, so that names outside any code page can be checked), sleeps as many milliseconds as
// <own name>.sleep there says (then writes <own name>.done, so a test can tell it ended), and ends with
// the exit code found in <own name>.exitcode there, 0 when there is none.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(out.empty() ? 0 : out.size() - 1);
  return out;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name = path;
  name = name.substr(name.find_last_of(L"\\/") + 1);
  name = name.substr(0, name.rfind(L'.'));

  wchar_t folder[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, folder);
  if (FILE* log = _wfopen((name + L".log").c_str(), L"w")) {
    std::fprintf(log, "%s\n%s\n", Utf8(GetCommandLineW()).c_str(), Utf8(folder).c_str());
    std::fclose(log);
  }
  int sleep = 0;
  if (FILE* wanted = _wfopen((name + L".sleep").c_str(), L"r")) {
    if (std::fscanf(wanted, "%d", &sleep) != 1) sleep = 0;
    std::fclose(wanted);
  }
  if (sleep > 0) {
    Sleep(static_cast<DWORD>(sleep));
    if (FILE* done = _wfopen((name + L".done").c_str(), L"w")) std::fclose(done);
  }
  int code = 0;
  if (FILE* wanted = _wfopen((name + L".exitcode").c_str(), L"r")) {
    if (std::fscanf(wanted, "%d", &code) != 1) code = 0;
    std::fclose(wanted);
  }
  return code;
}
