#include "launcher/extraction.h"

#include <windows.h>

#include "archive/memory_block.h"
#include "support/file_names.h"
#include "support/for_each_file.h"
#include "support/h_file.h"
#include "support/text_utilities.h"

namespace {

constexpr char kFolderName[] = "tmp_kel";
constexpr int32_t kPathSize = 256;
constexpr int32_t kNameSize = 64;
constexpr int32_t kInfoSize = 128;
// Each entry's buffer holds its data and at least this many zero bytes after it.
constexpr int32_t kDataSlack = 10;

// <temporary path>\tmp_kel into folderPath; false when the temporary path is empty, or the result
// would not fit.
bool FolderPath(char* folderPath, int32_t size) {
  const DWORD length = GetTempPathA(static_cast<DWORD>(size), folderPath);
  if (length == 0 || length >= static_cast<DWORD>(size)) return false;
  int position = static_cast<int>(length);
  if (folderPath[position - 1] != '\\') TextCopy(folderPath, "\\", size, &position);
  const int before = position;
  TextCopy(folderPath, kFolderName, size, &position);
  return position - before == TextLen(kFolderName);
}

bool EnterFolder(const char* folderPath) {
  if (SetCurrentDirectoryA(folderPath)) return true;
  CreateDirectoryA(folderPath, nullptr);
  return SetCurrentDirectoryA(folderPath);
}

// Deletes the folder's plain files in passes of at most 20, the failures counted across passes; a pass
// that finds no more files than have failed so far ends it.
void CleanUp(const char* folderPath) {
  char pattern[kPathSize];
  int position = 0;
  TextCopy(pattern, folderPath, kPathSize, &position);
  if (position > 0 && pattern[position - 1] != '\\') TextCopy(pattern, "\\", kPathSize, &position);
  TextCopy(pattern, "*.*", kPathSize, &position);

  FileBatch batch;
  int failures = 0;
  for (;;) {
    batch.count = 0;
    ForEachFile(pattern, &batch, FileBatch::AddToBatch, nullptr, nullptr);
    if (batch.count == 0 || failures >= batch.count) return;
    for (int i = batch.count - 1; i >= 0; --i) {
      // Read-only, hidden and system files can go only once they are normal files.
      SetFileAttributesA(batch.paths[i], FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFileA(batch.paths[i])) ++failures;
    }
  }
}

// Entry `index` into the file of its name: 0 when the file was created and all its data written, else
// the Windows error of the step that failed.
DWORD WriteEntry(const PayloadArchive& archive, int32_t index, const char* name, int32_t size) {
  // A name with a path in it would write outside the folder.
  if (!IsPlainFileName(name)) return ERROR_INVALID_NAME;
  if (size > INT32_MAX - kDataSlack) return ERROR_NOT_ENOUGH_MEMORY;
  CtMem block(size + kDataSlack);
  if (!block.data()) return ERROR_NOT_ENOUGH_MEMORY;
  char info[kInfoSize];
  archive.ReadEntry(index, nullptr, 0, info, kInfoSize, block.data(), &size);
  H_FILE file;
  if (!file.Open(name, CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE)) return file.lastError;
  // A short write (a full disk) leaves a cut file: it is not the entry.
  if (file.Write(block.data(), size) != static_cast<uint32_t>(size))
    return file.lastError ? file.lastError : ERROR_DISK_FULL;
  file.SetTimeFromInfo(info, 0);
  return 0;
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

void WriteEntries(const PayloadArchive& archive, StartableFile* startable, int startableCount) {
  char name[kNameSize];
  for (int32_t index = 0;; ++index) {
    int32_t size = 0;
    if (!archive.ReadEntry(index, name, kNameSize, nullptr, 0, nullptr, &size)) return;
    const DWORD error = WriteEntry(archive, index, name, size);
    if (StartableFile* file = StartableNamed(name, startable, startableCount)) {
      file->written = error == 0;
      file->error = error;
    }
  }
}

}  // namespace

int FileBatch::AddToBatch(void* batch, const char* fullPath, void*) {
  FileBatch& self = *static_cast<FileBatch*>(batch);
  TextCopy(self.paths[self.count], fullPath, kPathSize);
  ++self.count;
  return self.count < kCapacity ? 1 : 0;
}

int ExtractPayload(char* folderPath, int32_t folderPathSize, const PayloadArchive& archive, StartableFile* startable,
                   int startableCount) {
  for (int i = 0; i < startableCount; ++i) {
    startable[i].written = false;
    startable[i].error = ERROR_FILE_NOT_FOUND;
  }
  const int32_t size = folderPathSize < kPathSize ? folderPathSize : kPathSize;
  if (!folderPath || size < 1) return 0;
  if (!FolderPath(folderPath, size)) {
    folderPath[0] = 0;
    return 0;
  }
  if (!EnterFolder(folderPath)) return 0;
  CleanUp(folderPath);
  WriteEntries(archive, startable, startableCount);
  return 1;
}
