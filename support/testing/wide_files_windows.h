// Files read and folders made by wide path in the tests, so that names outside the system's code page
// (a user folder such as "Łukasz Ωmega") can be checked as Windows sees them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wide_files {

// UTF-8, the encoding of a tree's names, and wide text, both ways.
inline std::string Utf8(const std::wstring& text) {
  std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                  '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(out.empty() ? 0 : out.size() - 1);
  return out;
}
inline std::wstring Wide(const std::string& utf8) {
  std::wstring out(utf8.size() + 1, L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), static_cast<int>(out.size()));
  out.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
  return out;
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::vector<uint8_t> ReadBytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  bytes.resize(read);
  CloseHandle(file);
  return bytes;
}

// The last-write time as a Windows FILETIME in one number.
inline uint64_t LastWrite(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// The folders under `base`, one inside the other, made as needed; the innermost one's path.
inline std::wstring MakeFolders(std::wstring base, std::initializer_list<const wchar_t*> parts) {
  for (const wchar_t* part : parts) {
    base += L"\\";
    base += part;
    CreateDirectoryW(base.c_str(), nullptr);
  }
  return base;
}

// A user's temporary folder whose name has no character but the blank in code page 1252: a Polish and
// Greek user name on a Western Windows.
inline std::wstring ForeignUsersTemporaryFolder(const std::wstring& base) {
  return MakeFolders(base, {L"Users", L"\u0141ukasz \u03A9mega", L"AppData", L"Local", L"Temp"});
}

// TMP and TEMP of this process (and of the programs it starts) at folder.
inline void PointTemporaryPathAt(const std::wstring& folder) {
  SetEnvironmentVariableW(L"TMP", (folder + L"\\").c_str());
  SetEnvironmentVariableW(L"TEMP", (folder + L"\\").c_str());
}

}  // namespace wide_files
