#include "launcher/folder_guard.h"

#include <cstdint>

#include "launcher/patience.h"

namespace {

constexpr DWORD kHighIntegrity = 0x3000;  // SECURITY_MANDATORY_HIGH_RID

// ACLs laid out by hand, so that the launcher needs no function that Windows XP lacks (it never runs
// elevated there, but must still load there).
struct alignas(4) LabelBytes {
  uint8_t bytes[28];
};

// ACL revision 2, size 28, one ACE: type 0x11 (mandatory label), OBJECT_INHERIT | CONTAINER_INHERIT,
// size 20, mask SYSTEM_MANDATORY_LABEL_NO_WRITE_UP, SID S-1-16-12288 (Mandatory Label\High).
constexpr LabelBytes kKeptLabel = {{
    2, 0, 28, 0, 1, 0, 0, 0,                           // ACL header
    0x11, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,  // ACE type and flags
    20, 0,                                             // ACE size
    1, 0, 0, 0,                                        // no write up
    1, 1, 0, 0, 0, 0, 0, 16,                           // SID: revision 1, one part, authority 16
    0x00, 0x30, 0, 0,                                  // 0x3000: High
}};

// An ACL without entries: set as the label, it takes the label off.
constexpr LabelBytes kNoLabel = {{2, 0, 8, 0, 0, 0, 0, 0}};

bool TokenIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  union {
    TOKEN_MANDATORY_LABEL label;
    BYTE bytes[64];
  } level;
  DWORD size = 0;
  bool elevated = false;
  if (GetTokenInformation(token, TokenIntegrityLevel, &level, sizeof level, &size)) {
    PSID sid = level.label.Label.Sid;
    const UCHAR parts = *GetSidSubAuthorityCount(sid);
    elevated = parts > 0 && *GetSidSubAuthority(sid, parts - 1) >= kHighIntegrity;
  }
  CloseHandle(token);
  return elevated;
}

// Listing makes the handle count in the sharing checks; the label needs WRITE_OWNER. With `itself` a
// link is opened itself, never where it leads.
DWORD OpenFolder(const wchar_t* path, bool keep, bool itself, HANDLE* folder) {
  const DWORD access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE | (keep ? READ_CONTROL | WRITE_OWNER : 0);
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  *folder = CreateFileW(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
  return *folder == INVALID_HANDLE_VALUE ? GetLastError() : 0;
}

// A folder, and unless `links` not a link: a junction to another place would have the run delete and
// write files there.
DWORD CheckFolder(HANDLE folder, bool links) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(folder, &information)) return GetLastError();
  if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
  if (!links && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return ERROR_CANT_ACCESS_FILE;
  return 0;
}

DWORD SetKeptLabel(HANDLE folder) {
  return g_folderGuard.setSecurityInfo(folder, SE_FILE_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                       const_cast<ACL*>(KeptFolderLabel()));
}

// Deletes what stands at a folder's place: a file, or a link (only the link, never what it leads to).
DWORD RemoveInTheWay(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path) : DeleteFileW(path);
  return removed ? 0 : GetLastError();
}

DWORD HeldFolder(const wchar_t* path, bool keep, HANDLE* folder) {
  Patience patience;
  DWORD error = 0;
  do {
    error = OpenFolder(path, keep, keep, folder);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      // One level: the temporary path itself is expected to exist. Made by another program meanwhile is
      // as good: it is checked like any folder found.
      if (!CreateDirectoryW(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return GetLastError();
      error = OpenFolder(path, keep, keep, folder);
    }
  } while (patience.TryAgain(error));
  // An elevated run takes no link: a junction to another place would have it delete and write files there
  // with its rights.
  if (error == 0) error = CheckFolder(*folder, !keep);
  if (error == 0 && keep) error = SetKeptLabel(*folder);
  // Held, the path names this folder until the handle closes: entering it by path enters this one.
  if (error == 0 && !SetCurrentDirectoryW(path)) error = GetLastError();
  return error;
}

}  // namespace

FolderGuard g_folderGuard = {TokenIsElevated, SetSecurityInfo};

const ACL* KeptFolderLabel() { return reinterpret_cast<const ACL*>(kKeptLabel.bytes); }

HANDLE TakeFolder(const wchar_t* path, bool keep, DWORD* error) {
  HANDLE folder = INVALID_HANDLE_VALUE;
  *error = HeldFolder(path, keep, &folder);
  if (*error == 0) return folder;
  if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
  return nullptr;
}

HANDLE TakeSubfolder(const wchar_t* path, bool keep, bool clear, bool* made, DWORD* error) {
  Patience patience;
  HANDLE folder = INVALID_HANDLE_VALUE;
  *made = false;
  // Twice at most: once more after what stood in the way was deleted.
  for (int round = 0; round < 2; ++round) {
    *made = CreateDirectoryW(path, nullptr) != 0;
    if (!*made && GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = GetLastError();
      return nullptr;
    }
    do {
      *error = OpenFolder(path, keep, true, &folder);
    } while (patience.TryAgain(*error));
    if (*error == 0) *error = CheckFolder(folder, false);
    if (*error == 0 && keep) *error = SetKeptLabel(folder);
    if (*error == 0) return folder;
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    folder = INVALID_HANDLE_VALUE;
    const bool inTheWay = *error == ERROR_DIRECTORY || *error == ERROR_CANT_ACCESS_FILE;
    if (!inTheWay || !clear) return nullptr;
    if (const DWORD removing = RemoveInTheWay(path)) {
      *error = removing;
      return nullptr;
    }
  }
  return nullptr;
}

void GiveBackFolder(HANDLE folder, bool kept) {
  if (!folder) return;
  // Set through SetSecurityInfo, the empty label also goes to what the folder's label was inherited by.
  if (kept) {
    g_folderGuard.setSecurityInfo(folder, SE_FILE_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                  const_cast<ACL*>(reinterpret_cast<const ACL*>(kNoLabel.bytes)));
  }
  CloseHandle(folder);
}
