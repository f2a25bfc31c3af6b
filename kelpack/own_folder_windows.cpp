/*
 * Kelpack's folder from its module's file name, taken up to the length GetModuleFileNameW reports.
 */
#include <windows.h>

#include "kelpack/own_folder.h"

std::filesystem::path OwnFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return std::filesystem::path(std::wstring(path, length)).parent_path();
}
