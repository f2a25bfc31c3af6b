#include "launcher/extraction.h"

#include <windows.h>

#include <ntsecapi.h>

#include <cstring>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/lzma2_run.h"
#include "archive/memory_block.h"
#include "launcher/content_digest.h"
#include "launcher/folder_guard.h"
#include "launcher/launch_log.h"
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

// The full path of an administrator's folder into folderPath, without a final backslash but for a drive's
// root; the folders above it are made when missing. A path that does not fit is refused, not cut.
bool UnpackFolderPath(const wchar_t* given, wchar_t* folderPath, int32_t size, LaunchFailure& failure) {
  const DWORD length = GetFullPathNameW(given, static_cast<DWORD>(size), folderPath, nullptr);
  if (length == 0 || length >= static_cast<DWORD>(size)) {
    failure.Record(LaunchStep::kFolder, length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE, "", given);
    return false;
  }
  int end = static_cast<int>(length);
  if (end > 3 && folderPath[end - 1] == L'\\') folderPath[--end] = 0;
  // Those above that exist already, or cannot be made, are for taking the folder itself to tell.
  for (int i = 3; i < end; ++i) {
    if (folderPath[i] != L'\\') continue;
    folderPath[i] = 0;
    CreateDirectoryW(folderPath, nullptr);
    folderPath[i] = L'\\';
  }
  return true;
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

// The file of an entry, made anew: 0 once it is open for writing, else the Windows error. A file of that
// name that this run holds (an earlier entry of the same name) is let go, so that this one replaces it;
// one that another program holds for a moment is tried again.
DWORD CreateEntryFile(H_FILE& file, const wchar_t* fileName, const char* name, WrittenFiles& written,
                      Patience& patience) {
  const auto open = [&] { return file.Open(fileName, CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE) ? 0 : file.lastError; };
  DWORD error = open();
  if (error == ERROR_SHARING_VIOLATION && written.LetGoOf(name)) error = open();
  while (patience.TryAgain(error)) error = open();
  return error;
}

// What a written file must hold: bytes still in memory, or for a run's file that its window no longer
// holds whole, the keyed digest of the bytes written.
struct Expected {
  const uint8_t* bytes;  // null: compare digests
  uint64_t size;
  uint64_t key;
  uint64_t digest;
};

// 0 when the open file holds exactly what is expected, kFileChanged when it holds anything else, or the
// Windows error that kept it from being read.
DWORD CheckContent(HANDLE file, const Expected& expected, CtMem& piece) {
  if (!piece.data()) return ERROR_NOT_ENOUGH_MEMORY;
  ContentDigest digest(expected.key);
  for (uint64_t done = 0;;) {
    const uint64_t left = expected.size - done;
    // One byte more than is left, so that the read that reaches the end also shows that it is the end.
    const DWORD wanted = left < static_cast<uint64_t>(piece.size()) ? static_cast<DWORD>(left + 1) : piece.size();
    DWORD read = 0;
    if (!ReadFile(file, piece.data(), wanted, &read, nullptr)) return GetLastError();
    if (read > left) return kFileChanged;
    if (expected.bytes) {
      if (memcmp(piece.data(), expected.bytes + done, read) != 0) return kFileChanged;
    } else {
      digest.Add(piece.data(), read);
    }
    done += read;
    if (read < wanted) return done == expected.size && (expected.bytes || digest.Value() == expected.digest) ? 0 : kFileChanged;
  }
}

// What became of one entry: 0, or the Windows error and the step it failed at.
struct EntryOutcome {
  DWORD error = 0;
  LaunchStep step = LaunchStep::kNone;
};

// Opens the file just written again and holds it (see WrittenFiles), then reads it back: in the moment
// between its closing and this opening another program may have replaced or changed it; once held,
// nobody can any more. Without `hold` (nothing will be started from the folder) it is only read back.
EntryOutcome HoldWritten(int32_t index, const char* entryName, const wchar_t* name, const Expected& expected,
                         WrittenFiles& written, CtMem& piece, bool hold) {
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
  const DWORD error = CheckContent(file, expected, piece);
  if (error != 0 || !hold) CloseHandle(file);
  if (error != 0) return {error, error == kFileChanged ? LaunchStep::kChanged : LaunchStep::kWrite};
  if (!hold) return {};
  if (!written.Hold(index, entryName, file)) return {ERROR_NOT_ENOUGH_MEMORY, LaunchStep::kWrite};
  return {};
}

// The name in the payload's code page, whatever the system's is.
void FileNameOf(const char* name, wchar_t* fileName) {
  int position = 0;
  WideAppendAnsi(fileName, name, kNameSize, &position);
}

// What the entries' writing shares from one entry to the next.
struct Writing {
  const PayloadArchive& archive;
  WrittenFiles& written;
  CtMem piece;
  Patience patience;
  uint64_t key;
  ExtractionProgress* progress;
  // An administrator's folder: a file there is replaced only by a whole entry, written under a name of
  // its own first (see kPartName), and none is held, as nothing is started from there.
  bool unpack;
  uint32_t partNumber = 0;
};

// The name an entry is written under when files are replaced whole; its eight letters spell a number (a
// for 0 to p for 15) that no file in the folder has yet.
constexpr wchar_t kPartName[] = L"~kelexeaaaaaaaa.part";
constexpr int kPartNameSize = sizeof kPartName / sizeof kPartName[0];
constexpr int kPartDigits = 7;  // where the letters begin

// The file an entry is written into: the entry's own name, or in an administrator's folder where a file
// has that name already, a new file beside it (partName, empty when not needed) that replaces it once whole.
DWORD CreateWriteFile(Writing& writing, H_FILE& file, const wchar_t* fileName, const char* name,
                      wchar_t* partName) {
  partName[0] = 0;
  if (!writing.unpack) return CreateEntryFile(file, fileName, name, writing.written, writing.patience);
  if (file.Open(fileName, CREATE_NEW, GENERIC_READ | GENERIC_WRITE)) return 0;
  if (file.lastError != ERROR_FILE_EXISTS) return file.lastError;
  for (;;) {
    for (int i = 0; i < kPartNameSize; ++i) partName[i] = kPartName[i];
    for (uint32_t number = writing.partNumber++, i = 8; i-- > 0; number >>= 4)
      partName[kPartDigits + i] = static_cast<wchar_t>(L'a' + (number & 15));
    if (file.Open(partName, CREATE_NEW, GENERIC_READ | GENERIC_WRITE)) return 0;
    if (file.lastError != ERROR_FILE_EXISTS) return file.lastError;
  }
}

// Gives the whole file written under partName the entry's name, replacing a file of that name: 0, or the
// Windows error, the written file then deleted and the old one left as it was.
DWORD PutInPlace(Writing& writing, const wchar_t* partName, const wchar_t* fileName) {
  if (!partName[0]) return 0;
  const auto move = [&] { return MoveFileExW(partName, fileName, MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError(); };
  DWORD error = move();
  while (writing.patience.TryAgain(error)) error = move();
  if (error != 0) DeleteFileW(partName);
  return error;
}

// An entry of its own into the file of its name, decoded whole, checked and held (see HoldWritten).
EntryOutcome WriteEntry(Writing& writing, const ArchiveEntry& entry, int32_t index, const char* name, const char* info,
                        int32_t size) {
  if (size > INT32_MAX - kDataSlack) return {ERROR_NOT_ENOUGH_MEMORY, LaunchStep::kWrite};
  CtMem block(size + kDataSlack);
  if (!block.data()) return {ERROR_NOT_ENOUGH_MEMORY, LaunchStep::kWrite};
  writing.archive.ReadFound(entry, index, nullptr, 0, nullptr, 0, block.data(), &size);
  wchar_t fileName[kNameSize];
  FileNameOf(name, fileName);
  wchar_t partName[kPartNameSize];
  {
    H_FILE file;
    if (const DWORD error = CreateWriteFile(writing, file, fileName, name, partName))
      return {error, LaunchStep::kWrite};
    // A short write (a full disk) leaves a cut file: it is not the entry.
    if (file.Write(block.data(), size) != static_cast<uint32_t>(size)) {
      const DWORD error = file.lastError ? file.lastError : ERROR_DISK_FULL;
      file.Discard();
      return {error, LaunchStep::kWrite};
    }
    if (writing.progress) writing.progress->Add(static_cast<uint64_t>(size));
    file.SetTimeFromInfo(info, 0);
  }
  if (const DWORD error = PutInPlace(writing, partName, fileName)) return {error, LaunchStep::kWrite};
  return HoldWritten(index, name, fileName, {block.data(), static_cast<uint64_t>(size), 0, 0}, writing.written,
                     writing.piece, !writing.unpack);
}

// Writes a run entry's chunks into its file as they are decoded, and digests them.
class FileSink : public ChunkSink {
 public:
  FileSink(H_FILE& file, ContentDigest& digest, ExtractionProgress* progress)
      : file_(file), digest_(digest), progress_(progress) {}
  bool Take(const uint8_t* bytes, size_t size) override {
    if (file_.Write(bytes, static_cast<int32_t>(size)) != size) {
      error = file_.lastError ? file_.lastError : ERROR_DISK_FULL;
      return false;
    }
    digest_.Add(bytes, size);
    if (progress_) progress_->Add(size);
    return true;
  }
  DWORD error = 0;

 private:
  H_FILE& file_;
  ContentDigest& digest_;
  ExtractionProgress* progress_;
};

// A run's entry into the file of its name as it is decoded, never held whole beyond the run's window,
// then checked (against the window, or the digest of what was written) and held. Data that does not
// decode leaves no file.
EntryOutcome WriteRunEntry(Writing& writing, RunDecoder& run, const ArchiveEntry& entry, int32_t index, bool last,
                           uint64_t runSize, const char* name, const char* info) {
  wchar_t fileName[kNameSize];
  FileNameOf(name, fileName);
  wchar_t partName[kPartNameSize];
  ContentDigest digest(writing.key);
  {
    H_FILE file;
    if (const DWORD error = CreateWriteFile(writing, file, fileName, name, partName))
      return {error, LaunchStep::kWrite};
    FileSink sink(file, digest, writing.progress);
    if (run.Decode(entry, last, runSize, &sink) != CT_OK) {
      file.Discard();
      return sink.error ? EntryOutcome{sink.error, LaunchStep::kWrite} : EntryOutcome{kPayloadDamaged, LaunchStep::kDamaged};
    }
    file.SetTimeFromInfo(info, 0);
  }
  if (const DWORD error = PutInPlace(writing, partName, fileName)) return {error, LaunchStep::kWrite};
  const Expected expected{run.EntryBytes(), static_cast<uint64_t>(entry.decodedSize), writing.key, digest.Value()};
  return HoldWritten(index, name, fileName, expected, writing.written, writing.piece, !writing.unpack);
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

// A key that no other program knows, for the digests of this run.
uint64_t DigestKey() {
  uint64_t key = 0;
  if (!RtlGenRandom(&key, sizeof key)) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    key = static_cast<uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15ull;
  }
  return key;
}

// Every entry, each found from the one before, until one cannot be read (the end, a damaged entry);
// false at the first entry that could not be written whole, was found changed, or does not decode (a
// run's entry: the run cannot go on past it).
bool WriteEntries(const PayloadArchive& archive, const wchar_t* folderPath, const ExtractionNotes& notes,
                  LaunchFailure& failure) {
  Writing writing{archive, *notes.written, CtMem(kCheckPiece, CtMem::kAsTaken), {}, DigestKey(), notes.progress,
                  notes.unpackFolder != nullptr};
  RunDecoder run;
  uint64_t runSize = 0;
  char name[kNameSize];
  char info[kInfoSize];
  EntryWalk walk(archive);
  ArchiveEntry entry;
  while (walk.Next(&entry) == EntryState::kPresent) {
    const int32_t index = walk.Index();
    int32_t size = 0;
    if (!archive.ReadFound(entry, index, name, kNameSize, info, kInfoSize, nullptr, &size)) return true;
    // A name with a path in it would write outside the folder: that entry alone is left out, though a
    // run still decodes it for the entries after it.
    const bool plain = IsPlainFileName(name);
    EntryOutcome outcome{ERROR_INVALID_NAME, LaunchStep::kNone};
    if (IsRunMember(entry.mode)) {
      if (KindOf(entry.mode) == DataKind::kRunStart) runSize = RunSize(archive, entry, index);
      const bool last = !walk.NextContinuesRun();
      if (plain) {
        outcome = WriteRunEntry(writing, run, entry, index, last, runSize, name, info);
      } else {
        run.Decode(entry, last, runSize, nullptr);
      }
    } else if (plain) {
      outcome = WriteEntry(writing, entry, index, name, info, size);
    }
    if (!plain) {
      Log("skipped %a: not a plain file name", name);
    } else if (outcome.error == 0) {
      Log("wrote %a, %u bytes", name, entry.decodedSize);
    }
    if (StartableFile* file = StartableNamed(name, notes.startable, notes.startableCount)) {
      file->written = outcome.error == 0;
      file->error = outcome.error;
    }
    if (outcome.step != LaunchStep::kNone) {
      failure.Record(outcome.step, outcome.error, name, folderPath);
      return false;
    }
  }
  return true;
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

uint64_t PayloadBytes(const PayloadArchive& archive) {
  uint64_t total = 0;
  EntryWalk walk(archive);
  ArchiveEntry entry;
  while (walk.Next(&entry) == EntryState::kPresent)
    if (entry.decodedSize > 0) total += static_cast<uint64_t>(entry.decodedSize);
  return total;
}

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
  const bool unpack = notes.unpackFolder != nullptr;
  if (unpack ? !UnpackFolderPath(notes.unpackFolder, folderPath, size, recorded)
             : !FolderPath(folderPath, size, recorded)) {
    folderPath[0] = 0;
    return 0;
  }
  // An administrator's own folder is neither kept to the run nor cleaned: nothing in it is started.
  const bool keep = !unpack && g_folderGuard.isElevated();
  DWORD error = 0;
  HANDLE folder = TakeFolder(folderPath, keep, &error);
  if (!folder) {
    recorded.Record(LaunchStep::kFolder, error, "", folderPath);
    return 0;
  }
  notes.written->HoldFolder(folder, keep);
  Log("folder %s", folderPath);
  if (unpack) return WriteEntries(archive, folderPath, notes, recorded) ? 1 : 0;
  StuckFile stuck;
  CleanUp(folderPath, stuck);
  // Beside an elevated setup program, a file that this run did not write may be a DLL it would load.
  if (keep && stuck.error != 0) {
    recorded.Record(LaunchStep::kCleanUp, stuck.error, NameIn(stuck.path), folderPath);
    return 0;
  }
  return WriteEntries(archive, folderPath, notes, recorded) ? 1 : 0;
}
