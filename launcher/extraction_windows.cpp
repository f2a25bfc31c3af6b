#include "launcher/extraction.h"

#include <windows.h>

#include "archive/memory_block.h"
#include "support/file_names.h"
#include "support/for_each_file.h"
#include "support/h_file.h"
#include "support/text_utilities.h"
#include "support/wide_text.h"

namespace {

constexpr wchar_t kFolderName[] = L"tmp_kel";
constexpr int32_t kPathSize = 256;
constexpr int32_t kNameSize = 64;
constexpr int32_t kInfoSize = 128;
// Each entry's buffer holds its data and at least this many zero bytes after it.
constexpr int32_t kDataSlack = 10;

// <temporary path>\tmp_kel into folderPath. When the system gives no temporary path, or the folder's
// path does not fit, the failure is recorded with as much of the path as there is.
bool FolderPath(wchar_t* folderPath, int32_t size, LaunchFailure& failure) {
  wchar_t temporary[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  if (length == 0 || length > MAX_PATH) {
    failure.Record(LaunchStep::kFolder, length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE, "", temporary);
    return false;
  }
  int position = 0;
  bool fits = WideAppend(folderPath, temporary, size, &position);
  if (fits && folderPath[position - 1] != L'\\') fits = WideAppend(folderPath, L"\\", size, &position);
  if (fits && WideAppend(folderPath, kFolderName, size, &position)) return true;
  wchar_t shown[LaunchFailure::kFolderSize] = {};
  position = 0;
  WideAppend(shown, temporary, LaunchFailure::kFolderSize, &position);
  WideAppend(shown, kFolderName, LaunchFailure::kFolderSize, &position);
  failure.Record(LaunchStep::kFolder, ERROR_FILENAME_EXCED_RANGE, "", shown);
  return false;
}

// 0 once the folder is the current folder, else the Windows error that kept it from being made or
// entered.
DWORD EnterFolder(const wchar_t* folderPath) {
  if (SetCurrentDirectoryW(folderPath)) return 0;
  DWORD error = CreateDirectoryW(folderPath, nullptr) ? 0 : GetLastError();
  if (SetCurrentDirectoryW(folderPath)) return 0;
  // Why the folder could not be made tells more than that it could not be entered.
  if (error == 0 || error == ERROR_ALREADY_EXISTS) error = GetLastError();
  return error != 0 ? error : kGeneralFailure;
}

// Deletes the folder's plain files in passes of at most 20, the failures counted across passes; a pass
// that finds no more files than have failed so far ends it.
void CleanUp(const wchar_t* folderPath) {
  wchar_t pattern[kPathSize];
  int position = 0;
  WideAppend(pattern, folderPath, kPathSize, &position);
  if (position > 0 && pattern[position - 1] != L'\\') WideAppend(pattern, L"\\", kPathSize, &position);
  // Without room for the wildcard, nothing is enumerated: a cut pattern could match other files.
  if (!WideAppend(pattern, L"*.*", kPathSize, &position)) return;

  FileBatch batch;
  int failures = 0;
  for (;;) {
    batch.count = 0;
    ForEachFile(pattern, &batch, FileBatch::AddToBatch, nullptr, nullptr);
    if (batch.count == 0 || failures >= batch.count) return;
    for (int i = batch.count - 1; i >= 0; --i) {
      // Read-only, hidden and system files can go only once they are normal files.
      SetFileAttributesW(batch.paths[i], FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFileW(batch.paths[i])) ++failures;
    }
  }
}

// Entry `index` into the file of its name: 0 when the file was created and all its data written, else
// the Windows error of the step that failed; a file that was created but not written whole is deleted.
DWORD WriteEntry(const PayloadArchive& archive, int32_t index, const char* name, int32_t size) {
  if (size > INT32_MAX - kDataSlack) return ERROR_NOT_ENOUGH_MEMORY;
  CtMem block(size + kDataSlack);
  if (!block.data()) return ERROR_NOT_ENOUGH_MEMORY;
  char info[kInfoSize];
  archive.ReadEntry(index, nullptr, 0, info, kInfoSize, block.data(), &size);
  // The name in the payload's code page, whatever the system's is.
  wchar_t fileName[kNameSize];
  int position = 0;
  WideAppendAnsi(fileName, name, kNameSize, &position);
  H_FILE file;
  if (!file.Open(fileName, CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE)) return file.lastError;
  // A short write (a full disk) leaves a cut file: it is not the entry.
  if (file.Write(block.data(), size) != static_cast<uint32_t>(size)) {
    const DWORD error = file.lastError ? file.lastError : ERROR_DISK_FULL;
    file.Discard();
    return error;
  }
  file.SetTimeFromInfo(info, 0);
  return 0;
}

// How many entries the launcher's walk finds, damaged ones not read: the walk stops at them.
int32_t CountEntries(const PayloadArchive& archive) {
  int32_t count = 0;
  ArchiveEntry entry;
  while (archive.InspectEntry(count, &entry) == EntryState::kPresent) ++count;
  return count;
}

// The startable file that `name` writes, or null. Windows file names ignore case.
StartableFile* StartableNamed(const char* name, StartableFile* startable, int count) {
  const int length = TextLen(name);
  for (int i = 0; i < count; ++i) {
    const char* other = startable[i].name;
    if (other && other[0] && TextLen(other) == length && TextFind(name, other, false, 0) == 1) return &startable[i];
  }
  return nullptr;
}

// Every entry until ReadEntry fails; false at the first entry that could not be written whole.
bool WriteEntries(const PayloadArchive& archive, const wchar_t* folderPath, const ExtractionNotes& notes,
                  LaunchFailure& failure) {
  char name[kNameSize];
  for (int32_t index = 0;; ++index) {
    int32_t size = 0;
    if (!archive.ReadEntry(index, name, kNameSize, nullptr, 0, nullptr, &size)) return true;
    // A name with a path in it would write outside the folder: that entry alone is left out.
    const DWORD error = IsPlainFileName(name) ? WriteEntry(archive, index, name, size) : ERROR_INVALID_NAME;
    if (StartableFile* file = StartableNamed(name, notes.startable, notes.startableCount)) {
      file->written = error == 0;
      file->error = error;
    }
    if (error == 0 && notes.written) notes.written->Mark(index);
    if (error != 0 && error != ERROR_INVALID_NAME) {
      failure.Record(LaunchStep::kWrite, error, name, folderPath);
      return false;
    }
  }
}

}  // namespace

int FileBatch::AddToBatch(void* batch, const wchar_t* fullPath, void*) {
  FileBatch& self = *static_cast<FileBatch*>(batch);
  int position = 0;
  WideAppend(self.paths[self.count], fullPath, kPathSize, &position);
  ++self.count;
  return self.count < kCapacity ? 1 : 0;
}

WrittenFiles::WrittenFiles(const PayloadArchive& archive)
    : archive_(archive), count_(CountEntries(archive)), marks_(count_) {}

void WrittenFiles::Mark(int32_t index) {
  if (index >= 0 && index < count_ && marks_.data()) marks_.data()[index] = 1;
}

bool WrittenFiles::Has(int32_t index) const {
  return index >= 0 && index < count_ && marks_.data() && marks_.data()[index] != 0;
}

int WrittenFiles::RemoveFrom(const wchar_t* folder) const {
  int left = 0;
  char name[kNameSize];
  for (int32_t index = 0; index < count_; ++index) {
    if (!Has(index) || !archive_.ReadEntry(index, name, kNameSize, nullptr, 0, nullptr, nullptr)) continue;
    wchar_t path[kPathSize + kNameSize];
    int position = 0;
    WideAppend(path, folder, kPathSize + kNameSize, &position);
    WideAppend(path, L"\\", kPathSize + kNameSize, &position);
    WideAppendAnsi(path, name, kPathSize + kNameSize, &position);
    // A file written read-only goes like any other; one already gone (two entries of one name) is no loss.
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(path) && GetLastError() != ERROR_FILE_NOT_FOUND) ++left;
  }
  return left;
}

int ExtractPayload(wchar_t* folderPath, int32_t folderPathSize, const PayloadArchive& archive,
                   const ExtractionNotes& notes) {
  for (int i = 0; i < notes.startableCount; ++i) {
    notes.startable[i].written = false;
    notes.startable[i].error = ERROR_FILE_NOT_FOUND;
  }
  LaunchFailure unused;
  LaunchFailure& recorded = notes.failure ? *notes.failure : unused;
  const int32_t size = folderPathSize < kPathSize ? folderPathSize : kPathSize;
  if (!folderPath || size < 1) {
    recorded.Record(LaunchStep::kFolder, ERROR_INSUFFICIENT_BUFFER, "", nullptr);
    return 0;
  }
  folderPath[0] = 0;
  if (!FolderPath(folderPath, size, recorded)) {
    folderPath[0] = 0;
    return 0;
  }
  if (const DWORD error = EnterFolder(folderPath)) {
    recorded.Record(LaunchStep::kFolder, error, "", folderPath);
    return 0;
  }
  CleanUp(folderPath);
  return WriteEntries(archive, folderPath, notes, recorded) ? 1 : 0;
}
