#include "launcher/extraction.h"

#include <windows.h>

#include <cstring>

#include "archive/memory_block.h"
#include "launcher/folder_guard.h"
#include "launcher/patience.h"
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
// A written file is read back this many bytes at a time.
constexpr int32_t kCheckPiece = 64 * 1024;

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

// The first file that the clean-up could not delete, and why.
struct StuckFile {
  wchar_t path[kPathSize] = {};
  DWORD error = 0;
};

// Deletes the folder's plain files in passes of at most 20, the failures counted across passes; a pass
// that finds no more files than have failed so far ends it.
void CleanUp(const wchar_t* folderPath, StuckFile& stuck) {
  wchar_t pattern[kPathSize];
  int position = 0;
  WideAppend(pattern, folderPath, kPathSize, &position);
  if (position > 0 && pattern[position - 1] != L'\\') WideAppend(pattern, L"\\", kPathSize, &position);
  // Without room for the wildcard, nothing is enumerated: a cut pattern could match other files.
  if (!WideAppend(pattern, L"*.*", kPathSize, &position)) return;

  FileBatch batch;
  Patience patience;
  int failures = 0;
  for (;;) {
    batch.count = 0;
    ForEachFile(pattern, &batch, FileBatch::AddToBatch, nullptr, nullptr);
    if (batch.count == 0 || failures >= batch.count) return;
    for (int i = batch.count - 1; i >= 0; --i) {
      // Read-only, hidden and system files can go only once they are normal files.
      SetFileAttributesW(batch.paths[i], FILE_ATTRIBUTE_NORMAL);
      DWORD error = 0;
      do {
        error = DeleteFileW(batch.paths[i]) ? 0 : GetLastError();
      } while (patience.TryAgain(error));
      if (error == 0) continue;
      ++failures;
      if (stuck.error == 0) {
        stuck.error = error;
        int at = 0;
        WideAppend(stuck.path, batch.paths[i], kPathSize, &at);
      }
    }
  }
}

// The name of the file that a full path names.
const wchar_t* NameIn(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* at = path; *at; ++at)
    if (*at == L'\\') name = at + 1;
  return name;
}

// A new file of that name holding the data, with the time from the entry's info text: 0 once it is
// written whole and closed, else the Windows error of the step that failed; what was written of a file
// not written whole is deleted.
DWORD WriteNewFile(const wchar_t* name, const uint8_t* data, int32_t size, const char* info) {
  H_FILE file;
  if (!file.Open(name, CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE)) return file.lastError;
  // A short write (a full disk) leaves a cut file: it is not the entry.
  if (file.Write(data, size) != static_cast<uint32_t>(size)) {
    const DWORD error = file.lastError ? file.lastError : ERROR_DISK_FULL;
    file.Discard();
    return error;
  }
  file.SetTimeFromInfo(info, 0);
  return 0;
}

// 0 when the open file holds exactly `size` bytes equal to data, kFileChanged when it holds anything
// else, or the Windows error that kept it from being read.
DWORD CheckContent(HANDLE file, const uint8_t* data, int32_t size, CtMem& piece) {
  if (!piece.data()) return ERROR_NOT_ENOUGH_MEMORY;
  for (int32_t done = 0;;) {
    const int32_t left = size - done;
    // One byte more than is left, so that the read that reaches the end also shows that it is the end.
    const int32_t wanted = left < piece.size() ? left + 1 : piece.size();
    DWORD read = 0;
    if (!ReadFile(file, piece.data(), static_cast<DWORD>(wanted), &read, nullptr)) return GetLastError();
    if (read > static_cast<DWORD>(left) || memcmp(piece.data(), data + done, read) != 0) return kFileChanged;
    done += static_cast<int32_t>(read);
    if (read < static_cast<DWORD>(wanted)) return done == size ? 0 : kFileChanged;
  }
}

// What became of one entry: 0, or the Windows error and the step it failed at.
struct EntryOutcome {
  DWORD error = 0;
  LaunchStep step = LaunchStep::kNone;
};

// Opens the file just written again and holds it (see WrittenFiles), then reads it back: in the moment
// between its closing and this opening another program may have replaced or changed it; once held,
// nobody can any more.
EntryOutcome HoldWritten(int32_t index, const char* entryName, const wchar_t* name, const uint8_t* data, int32_t size,
                         WrittenFiles& written, CtMem& piece) {
  // Inheritable, so that a setup program can be given it. A link is opened itself, not followed, and
  // holds no data; a folder does not open.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE file = g_openWrittenFile(name, GENERIC_READ, FILE_SHARE_READ, &inheritable, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Gone, replaced by a folder, or held open by another program for writing: it is not what was
    // written any more either.
    const bool meddled =
        error == ERROR_FILE_NOT_FOUND || error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    return {error, meddled ? LaunchStep::kChanged : LaunchStep::kWrite};
  }
  const DWORD error = CheckContent(file, data, size, piece);
  if (error != 0) {
    CloseHandle(file);
    return {error, error == kFileChanged ? LaunchStep::kChanged : LaunchStep::kWrite};
  }
  if (!written.Hold(index, entryName, file)) return {ERROR_NOT_ENOUGH_MEMORY, LaunchStep::kWrite};
  return {};
}

// Entry `index` into the file of its name, checked and held.
EntryOutcome WriteEntry(const PayloadArchive& archive, int32_t index, const char* name, int32_t size,
                        WrittenFiles& written, CtMem& piece, Patience& patience) {
  if (size > INT32_MAX - kDataSlack) return {ERROR_NOT_ENOUGH_MEMORY, LaunchStep::kWrite};
  CtMem block(size + kDataSlack);
  if (!block.data()) return {ERROR_NOT_ENOUGH_MEMORY, LaunchStep::kWrite};
  char info[kInfoSize];
  archive.ReadEntry(index, nullptr, 0, info, kInfoSize, block.data(), &size);
  // The name in the payload's code page, whatever the system's is.
  wchar_t fileName[kNameSize];
  int position = 0;
  WideAppendAnsi(fileName, name, kNameSize, &position);
  DWORD error = WriteNewFile(fileName, block.data(), size, info);
  // Held by this run: an earlier entry of the same name, which this one replaces.
  if (error == ERROR_SHARING_VIOLATION && written.LetGoOf(name))
    error = WriteNewFile(fileName, block.data(), size, info);
  while (patience.TryAgain(error)) error = WriteNewFile(fileName, block.data(), size, info);
  if (error != 0) return {error, LaunchStep::kWrite};
  return HoldWritten(index, name, fileName, block.data(), size, written, piece);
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

// Every entry until ReadEntry fails; false at the first entry that could not be written whole, or was
// found changed.
bool WriteEntries(const PayloadArchive& archive, const wchar_t* folderPath, const ExtractionNotes& notes,
                  LaunchFailure& failure) {
  CtMem piece(kCheckPiece, CtMem::kAsTaken);
  Patience patience;
  char name[kNameSize];
  for (int32_t index = 0;; ++index) {
    int32_t size = 0;
    if (!archive.ReadEntry(index, name, kNameSize, nullptr, 0, nullptr, &size)) return true;
    // A name with a path in it would write outside the folder: that entry alone is left out.
    const EntryOutcome outcome = IsPlainFileName(name)
                                     ? WriteEntry(archive, index, name, size, *notes.written, piece, patience)
                                     : EntryOutcome{ERROR_INVALID_NAME, LaunchStep::kNone};
    if (StartableFile* file = StartableNamed(name, notes.startable, notes.startableCount)) {
      file->written = outcome.error == 0;
      file->error = outcome.error;
    }
    if (outcome.step != LaunchStep::kNone) {
      failure.Record(outcome.step, outcome.error, name, folderPath);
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

OpenFileFunction g_openWrittenFile = CreateFileW;

int ExtractPayload(wchar_t* folderPath, int32_t folderPathSize, const PayloadArchive& archive,
                   const ExtractionNotes& notes) {
  if (!notes.written) {
    WrittenFiles held(archive);
    ExtractionNotes withHold = notes;
    withHold.written = &held;
    return ExtractPayload(folderPath, folderPathSize, archive, withHold);
  }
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
  const bool keep = g_folderGuard.isElevated();
  DWORD error = 0;
  HANDLE folder = TakeFolder(folderPath, keep, &error);
  if (!folder) {
    recorded.Record(LaunchStep::kFolder, error, "", folderPath);
    return 0;
  }
  notes.written->HoldFolder(folder, keep);
  StuckFile stuck;
  CleanUp(folderPath, stuck);
  // Beside an elevated setup program, a file that this run did not write may be a DLL it would load.
  if (keep && stuck.error != 0) {
    recorded.Record(LaunchStep::kCleanUp, stuck.error, NameIn(stuck.path), folderPath);
    return 0;
  }
  return WriteEntries(archive, folderPath, notes, recorded) ? 1 : 0;
}
