#include "launcher/tree_extraction.h"

#include <windows.h>

#include "archive/compress_error.h"
#include "archive/tree_payload.h"
#include "launcher/folder_guard.h"
#include "launcher/launch_log.h"
#include "launcher/tree_paths.h"
#include "support/wide_text.h"

namespace {

// Where a path in the long-path form begins as users read it: after \\?\.
const wchar_t* Shown(const wchar_t* longPath) { return longPath + 4; }

// The first file that the clean-up of a folder could not delete, and why.
struct Stuck {
  wchar_t name[LaunchFailure::kNameSize] = {};
  DWORD error = 0;
};

// Deletes every file an earlier run left in a folder of the tree, whatever its name; folders stay (one the
// tree names is emptied in its turn). `folder` is the folder's full path, `shown` its path from the top.
void EmptyFolder(const wchar_t* folder, const wchar_t* shown, wchar_t* scratch, Stuck& stuck) {
  int length = 0;
  WideAppend(scratch, folder, TreePaths::kScratchSize, &length);
  WideAppend(scratch, L"\\*", TreePaths::kScratchSize, &length);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(scratch, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  Patience patience;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    int at = length - 1;
    WideAppend(scratch, found.cFileName, TreePaths::kScratchSize, &at);
    // Read-only, hidden and system files can go only once they are normal files.
    SetFileAttributesW(scratch, FILE_ATTRIBUTE_NORMAL);
    DWORD error = 0;
    do {
      error = DeleteFileW(scratch) ? 0 : GetLastError();
    } while (patience.TryAgain(error));
    if (error == 0 || stuck.error != 0) continue;
    stuck.error = error;
    int position = 0;
    WideAppend(stuck.name, shown, LaunchFailure::kNameSize, &position);
    WideAppend(stuck.name, L"\\", LaunchFailure::kNameSize, &position);
    WideAppend(stuck.name, found.cFileName, LaunchFailure::kNameSize, &position);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Makes, holds and (in tmp_kel) empties every folder of the tree, in the index's order.
bool MakeFolders(const TreeIndex& index, TreePaths& paths, const wchar_t* folderPath, Writing& writing,
                 LaunchFailure& failure) {
  const bool keep = writing.written.FolderKept();
  for (uint32_t number = 1; number <= index.FolderCount(); ++number) {
    const TreeFolder& folder = index.Folder(number);
    if (!paths.Of(index, folder.parent, index.NameAt(folder.nameAt), folder.nameBytes)) {
      failure.Record(LaunchStep::kFolder, ERROR_FILENAME_EXCED_RANGE, "", folderPath);
      return false;
    }
    bool made = false;
    DWORD error = 0;
    HANDLE held = TakeSubfolder(paths.full(), keep, !writing.unpack, &made, &error);
    if (!held || !writing.written.HoldSubfolder(held, keep, made)) {
      failure.Record(LaunchStep::kFolder, held ? ERROR_NOT_ENOUGH_MEMORY : error, "", Shown(paths.full()));
      return false;
    }
    Log("folder %s", paths.relative());
    // An administrator's folder keeps what is in it.
    if (writing.unpack) continue;
    Stuck stuck;
    EmptyFolder(paths.full(), paths.relative(), paths.part(), stuck);
    // Beside an elevated setup program, a file that this run did not write may be a DLL it would load.
    if (keep && stuck.error != 0) {
      failure.Record(LaunchStep::kCleanUp, stuck.error, stuck.name, folderPath);
      return false;
    }
  }
  return true;
}

// Writes each file as its bytes come, then reads it back and holds it.
class TreeWriter : public TreeFileVisitor {
 public:
  TreeWriter(const TreeIndex& index, TreePaths& paths, Writing& writing, const ExtractionNotes& notes)
      : index_(index), paths_(paths), writing_(writing), notes_(notes), digest_(writing.key) {}

  bool Begin(const TreeFile& file) override {
    begun_ = true;
    if (!paths_.Of(index_, file.parent, file.name, file.nameBytes)) return Fail({ERROR_FILENAME_EXCED_RANGE, LaunchStep::kWrite});
    digest_ = ContentDigest(writing_.key);
    if (const DWORD error = CreateWriteFile(writing_, file_, paths_.full(), nullptr, paths_.part()))
      return Fail({error, LaunchStep::kWrite});
    open_ = true;
    return true;
  }

  bool Take(const uint8_t* bytes, size_t size) override {
    if (const DWORD error = WritePiece(writing_, file_, &digest_, bytes, size)) return Fail({error, LaunchStep::kWrite});
    return true;
  }

  bool End(const TreeFile& file, const uint8_t* whole) override {
    if (file.time != 0) {
      const FILETIME lastWrite{static_cast<DWORD>(file.time), static_cast<DWORD>(file.time >> 32)};
      SetFileTime(file_.handle, nullptr, nullptr, &lastWrite);
    }
    file_.Close();
    open_ = false;
    EntryOutcome outcome;
    if (const DWORD error = PutInPlace(writing_, paths_.part(), paths_.full())) {
      outcome = {error, LaunchStep::kWrite};
    } else {
      const Expected expected{whole, file.size, writing_.key, digest_.Value()};
      outcome = HoldWritten(writing_, static_cast<int32_t>(file.number), nullptr, paths_.full(), expected);
    }
    if (outcome.step != LaunchStep::kNone) return Fail(outcome);
    if (file.parent == 0) NoteStartable(notes_, file.name, file.nameBytes, 0);
    Log("wrote %s, %u bytes", paths_.relative(), file.size);
    begun_ = false;
    return true;
  }

  // Why the writing stopped, once ReadFiles has returned `result`: a file that could not be written, or
  // data that does not decode, which leaves no cut file either.
  EntryOutcome Outcome(int32_t result) {
    if (open_) file_.Discard();
    open_ = false;
    if (result == CT_OK || result == CT_STOPPED) return failed_;
    return {kPayloadDamaged, LaunchStep::kDamaged};
  }

  // The file the writing stopped at, from the folder on; empty when it stopped between files.
  const wchar_t* Current() const { return begun_ ? paths_.relative() : L""; }

 private:
  bool Fail(EntryOutcome outcome) {
    failed_ = outcome;
    return false;
  }

  const TreeIndex& index_;
  TreePaths& paths_;
  Writing& writing_;
  const ExtractionNotes& notes_;
  H_FILE file_;
  ContentDigest digest_;
  EntryOutcome failed_;
  bool open_ = false;
  bool begun_ = false;  // a file has begun and not ended
};

}  // namespace

bool WriteTree(const TreePayload& tree, const wchar_t* folderPath, const ExtractionNotes& notes, Writing& writing,
               LaunchFailure& failure) {
  TreePaths paths;
  if (!paths.Start(folderPath)) {
    failure.Record(LaunchStep::kFolder, ERROR_FILENAME_EXCED_RANGE, "", folderPath);
    return false;
  }
  const TreeIndex& index = tree.index();
  // The index counts as written once read: the progress goes by the payload's decoded bytes.
  if (writing.progress)
    writing.progress->Add(static_cast<uint64_t>(tree.IndexBytes()) - (index.FileBytes() - index.RunBytes()));
  if (!MakeFolders(index, paths, folderPath, writing, failure)) return false;
  TreeWriter writer(index, paths, writing, notes);
  const int32_t result = tree.ReadFiles(writer);
  const EntryOutcome outcome = writer.Outcome(result);
  if (outcome.step == LaunchStep::kNone) return true;
  failure.Record(outcome.step, outcome.error, writer.Current(), folderPath);
  return false;
}
