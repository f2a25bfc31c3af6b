// A folder of a test's own under the real temporary folder, removed with everything in it when the test
// ends; optionally the process's TMP and TEMP point at it meanwhile, so that code that asks Windows for
// the temporary path works in it, and the current folder is given back afterwards.
#pragma once

#include <windows.h>

#include <string>

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name, bool redirectTemporaryPath = false) {
    char temporary[MAX_PATH];
    GetTempPathA(MAX_PATH, temporary);
    path_ = std::string(temporary) + "kelexe-" + name + "-" + std::to_string(GetCurrentProcessId());
    RemoveTree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
    GetCurrentDirectoryA(MAX_PATH, previousFolder_);
    if (redirectTemporaryPath) {
      redirected_ = true;
      SaveVariable("TMP", previousTmp_);
      SaveVariable("TEMP", previousTemp_);
      SetEnvironmentVariableA("TMP", (path_ + "\\").c_str());
      SetEnvironmentVariableA("TEMP", (path_ + "\\").c_str());
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  ~ScratchFolder() {
    SetCurrentDirectoryA(previousFolder_);
    if (redirected_) {
      SetEnvironmentVariableA("TMP", previousTmp_.empty() ? nullptr : previousTmp_.c_str());
      SetEnvironmentVariableA("TEMP", previousTemp_.empty() ? nullptr : previousTemp_.c_str());
    }
    RemoveTree(path_);
  }

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

  std::wstring widePath() const { return Wide(path_); }

  // A path of the system's code page as wide characters.
  static std::wstring Wide(const std::string& path) {
    std::wstring wide(path.size() + 1, L'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(written > 0 ? static_cast<size_t>(written - 1) : 0);
    return wide;
  }

  static void RemoveTree(const std::string& folder) { RemoveTree(Wide(folder)); }

  // Wide, so that folders whose names the system's code page cannot write go too.
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = folder + L"\\" + name;
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(full);
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
  }

 private:
  static void SaveVariable(const char* name, std::string& value) {
    char buffer[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    value = length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
  }

  std::string path_;
  char previousFolder_[MAX_PATH] = {};
  bool redirected_ = false;
  std::string previousTmp_;
  std::string previousTemp_;
};
