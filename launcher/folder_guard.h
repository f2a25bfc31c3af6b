// The extraction folder, held by the run that writes into it, and kept to an elevated run.
#pragma once

#include <windows.h>

#include <aclapi.h>

// The system calls that decide who may change the folder. Tests replace them: Wine runs every program
// elevated and neither stores nor enforces integrity labels, so what real Windows does with a launcher
// that is not elevated, and the label an elevated one sets, can only be seen through here.
struct FolderGuard {
  // Whether the launcher's own token is elevated: its integrity level is High or above (an administrator
  // who consented, or a service). Windows before Vista has no integrity levels: never elevated there.
  bool (*isElevated)();
  DWORD(WINAPI* setSecurityInfo)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL);
};
extern FolderGuard g_folderGuard;

// The integrity level High, no write up, inherited by every file and folder made inside: no process
// without elevation can create, change, rename or delete anything in a folder that carries it.
const ACL* KeptFolderLabel();

// Opens the folder at `path`, creating it (one level) when it does not exist, and holds it for the run:
// its handle reads and lists only and shares neither writing nor deleting, so that nobody can rename or
// delete the folder, make it a link, or rename anything into it while the handle is open. With `keep`
// (an elevated run) the folder must be a folder of its own, not a link to another place (refused with
// ERROR_CANT_ACCESS_FILE), and gets KeptFolderLabel before anything in it is deleted or written. The
// folder becomes the current folder. Returns the handle, or null with *error set.
HANDLE TakeFolder(const wchar_t* path, bool keep, DWORD* error);

// Takes a folder of a tree inside the held extraction folder, at `path` (full, in the long-path form):
// made when missing (*made tells whether this run made it), opened itself, never through a link, held as
// TakeFolder holds, and with `keep` given KeptFolderLabel. Something else at the path (a file, or a link,
// which would lead outside the folder) is deleted, and the folder made in its place, when `clear` (the
// run's own folder); otherwise it is refused: ERROR_DIRECTORY for a file, ERROR_CANT_ACCESS_FILE for a
// link. Returns the handle, or null with *error set.
HANDLE TakeSubfolder(const wchar_t* path, bool keep, bool clear, bool* made, DWORD* error);

// Takes KeptFolderLabel off a folder that TakeFolder kept, and off everything in it, so that a later
// launch without elevation can use it again; then closes the handle.
void GiveBackFolder(HANDLE folder, bool kept);
