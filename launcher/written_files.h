// What one run wrote into the extraction folder, held until the launch lets go of it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "archive/memory_block.h"
#include "archive/payload_archive.h"

// The entries this run wrote whole, by index, and their files, each held from the moment its bytes were
// found to be the entry's: opened for reading only, sharing reading only, so that nobody can change,
// replace, rename or delete it while Windows can still start it as a program or load it as a DLL. The
// folder is held too (see TakeFolder). A launcher that waited for its setup program lets go, then
// removes what it wrote, and only that.
class WrittenFiles {
 public:
  // Room for the entries of `archive` (as many as the walk finds).
  explicit WrittenFiles(const PayloadArchive& archive);
  WrittenFiles(const WrittenFiles&) = delete;
  WrittenFiles& operator=(const WrittenFiles&) = delete;
  ~WrittenFiles();

  // The folder's handle from TakeFolder, and whether the run keeps the folder to itself.
  void HoldFolder(HANDLE folder, bool kept);
  bool FolderKept() const { return folderKept_; }

  // Entry `index` was written whole and is held by `file` (inheritable, so that a setup program can go on
  // holding it), which `information` describes. The held file is closed when there is no room.
  void Hold(int32_t index, HANDLE file, const BY_HANDLE_FILE_INFORMATION& information);
  bool Has(int32_t index) const;

  // Lets go of the held file that `identity` describes, when this run holds it: an entry of a name that
  // an earlier entry already wrote is about to replace it. True when it did.
  bool LetGoOf(const BY_HANDLE_FILE_INFORMATION& identity);

  // The held files' handles, for a program that is to inherit them.
  const HANDLE* Handles() const;
  int HandleCount() const { return heldCount_; }

  // Closes every file's handle, then gives the folder back (see GiveBackFolder). Safe to call twice.
  void LetGo();
  // Once let go: deletes from `folder` the file of each entry marked, by its name; a file that cannot
  // go (held open by a program still running) is left, not waited for. Returns how many were left.
  int RemoveFrom(const wchar_t* folder) const;

 private:
  struct Identity {
    DWORD volume, indexHigh, indexLow;
  };

  const PayloadArchive archive_;
  int32_t count_ = 0;
  CtMem marks_;
  CtMem handles_;
  CtMem identities_;
  int heldCount_ = 0;
  HANDLE folder_ = nullptr;
  bool folderKept_ = false;
};
