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

  static void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string full = folder + "\\" + name;
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(full);
        } else {
          DeleteFileA(full.c_str());
        }
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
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
