// What one run wrote into the extraction folder, held until the launch lets go of it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "launcher/open_payload.h"

// The entries this run wrote whole, by index, and their files, each held from the moment its bytes were
// found to be the entry's: opened for reading only, sharing reading only, so that nobody can change,
// replace, rename or delete it while Windows can still start it as a program or load it as a DLL. The
// folder is held too (see TakeFolder). A launcher that waited for its setup program lets go, then
// removes what it wrote, and only that.
class WrittenFiles {
 public:
  // For the entries of `payload`; room grows as files are held.
  explicit WrittenFiles(const LauncherPayload& payload);
  WrittenFiles(const WrittenFiles&) = delete;
  WrittenFiles& operator=(const WrittenFiles&) = delete;
  ~WrittenFiles();

  // The folder's handle from TakeFolder, and whether the run keeps the folder to itself.
  void HoldFolder(HANDLE folder, bool kept);
  bool FolderKept() const { return folderKept_; }

  // A folder of a tree (the next one in the index's order) is held by `folder` (see TakeSubfolder), kept to
  // the run or not, made by this run or found. False, the folder let go, when there is no memory to note it.
  bool HoldSubfolder(HANDLE folder, bool kept, bool made);

  // Entry `index` (a tree's file number), whose file `name` names (null for a tree's), was written whole
  // and is held by `file` (inheritable, so that a setup program can go on holding it). False, the file
  // closed, when there is no memory to note it.
  bool Hold(int32_t index, const char* name, HANDLE file);
  bool Has(int32_t index) const;

  // Lets go of the file that this run holds under `name` (letters compared without case, as Windows
  // does): a later entry of that name is about to replace it. True when it held one.
  bool LetGoOf(const char* name);

  // The held files' handles, for a program that is to inherit them.
  const HANDLE* Handles() const;
  int HandleCount() const { return heldCount_; }

  // Closes every file's handle, then gives the folders back, the tree's deepest first (see GiveBackFolder).
  // Safe to call twice.
  void LetGo();
  // Once let go: deletes from `folder` the file of each entry marked, by its name (a tree's by its path,
  // then the tree's folders this run made, when empty); a file that cannot go (held open by a program
  // still running) is left, not waited for. Returns how many files were left.
  int RemoveFrom(const wchar_t* folder) const;

 private:
  // What a held file was written for: its entry, and its name folded and hashed, which finds the file
  // of a name again without reading every entry's.
  struct HeldEntry {
    int32_t index;
    uint32_t nameHash;
  };

  int RemoveTreeFrom(const wchar_t* folder) const;
  // Room for `count` items of `size` bytes in *block, which grows by half again (new bytes zero).
  static bool Room(void** block, int32_t* capacity, int32_t count, int32_t size);

  const LauncherPayload payload_;
  uint8_t* marks_ = nullptr;  // one per entry index, 1 when written whole
  int32_t markCapacity_ = 0;
  HANDLE* handles_ = nullptr;
  HeldEntry* entries_ = nullptr;
  int32_t heldCapacity_ = 0, entryCapacity_ = 0;
  int heldCount_ = 0;
  HANDLE folder_ = nullptr;
  bool folderKept_ = false;
  // The tree's folders, in the index's order, and for each whether it is kept (bit 0) and made (bit 1).
  HANDLE* subfolders_ = nullptr;
  uint8_t* subfolderFlags_ = nullptr;
  int32_t subfolderCapacity_ = 0, flagCapacity_ = 0;
  int32_t subfolderCount_ = 0;
};
