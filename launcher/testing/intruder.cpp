// Plays another program of the same user that wants its own program started in the launcher's place.
//   intruder.exe file FOLDER STOP    copies itself over FOLDER\install.exe whenever that file exists
//   intruder.exe folder FOLDER STOP  renames FOLDER away whenever it holds another install.exe than
//                                    its own, and puts a folder of its own there, holding itself as
//                                    install.exe
// until the file STOP exists; then writes how many times it got through into STOP.count. Started as
// install.exe (by a launcher it fooled), it creates the file that the environment variable
// KEL_INTRUDED names, out of the launcher's reach, and ends.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The size of a file, or -1 when there is none.
long long SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring own = self;
  if (own.size() >= 11 && _wcsicmp(own.c_str() + own.size() - 11, L"install.exe") == 0) {
    wchar_t marker[MAX_PATH];
    if (GetEnvironmentVariableW(L"KEL_INTRUDED", marker, MAX_PATH) - 1 < MAX_PATH - 1) {
      if (FILE* log = _wfopen(marker, L"w")) std::fclose(log);
    }
    return 0;
  }
  if (argc != 4) return 2;
  const std::wstring mode = argv[1], folder = argv[2], stop = argv[3];
  const std::wstring target = folder + L"\\install.exe";
  int through = 0;
  while (!Exists(stop)) {
    if (mode == L"file") {
      if (Exists(target) && CopyFileW(self, target.c_str(), FALSE)) ++through;
    } else if (SizeOf(target) >= 0 && SizeOf(target) != SizeOf(own) &&
               MoveFileW(folder.c_str(), (folder + L"." + std::to_wstring(through)).c_str())) {
      ++through;
      CreateDirectoryW(folder.c_str(), nullptr);
      CopyFileW(self, target.c_str(), FALSE);
    }
  }
  if (FILE* count = _wfopen((stop + L".count").c_str(), L"w")) {
    std::fprintf(count, "%d\n", through);
    std::fclose(count);
  }
  return 0;
}
