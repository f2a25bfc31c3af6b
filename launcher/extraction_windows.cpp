#include "launcher/extraction.h"

#include <windows.h>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/lzma2_run.h"
#include "archive/memory_block.h"
#include "archive/tree_payload.h"
#include "launcher/content_digest.h"
#include "launcher/file_writing.h"
#include "launcher/folder_guard.h"
#include "launcher/tree_extraction.h"
#include "launcher/launch_log.h"
#include "launcher/patience.h"
#include "launcher/payload_tree.h"
#include "support/file_names.h"
#include "support/code_page_1252.h"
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

uint8_t AsciiUpper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 0x20) : c; }

// The name of the file that a full path names.
const wchar_t* NameIn(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* at = path; *at; ++at)
    if (*at == L'\\') name = at + 1;
  return name;
}

// The name in the payload's code page, whatever the system's is.
void FileNameOf(const char* name, wchar_t* fileName) {
  int position = 0;
  WideAppendAnsi(fileName, name, kNameSize, &position);
}

// An entry of its own into the file of its name, checked and held (see HoldWritten). Stored data goes
// to the file straight from the payload, piece by piece; other data is decoded whole into a block first,
// as the decoders write into their output (it is LZMA2's dictionary).
EntryOutcome WriteEntry(Writing& writing, const PayloadArchive& archive, const ArchiveEntry& entry, int32_t index,
                        const char* name, const char* info, int32_t size) {
  // Stored data shorter than its decodedSize, which no writer makes, goes through a block as before: the
  // rest of the file is zeros.
  const bool stored = KindOf(entry.mode) == DataKind::kPlain && entry.storedLength >= size;
  if (!stored && size > INT32_MAX - kDataSlack) return {ERROR_NOT_ENOUGH_MEMORY, LaunchStep::kWrite};
  CtMem block(stored ? 0 : size + kDataSlack);
  if (!stored) {
    if (!block.data()) return {ERROR_NOT_ENOUGH_MEMORY, LaunchStep::kWrite};
    archive.ReadFound(entry, index, nullptr, 0, nullptr, 0, block.data(), &size);
  }
  const uint8_t* const bytes = stored ? entry.stored : block.data();
  const bool complemented = stored && (entry.mode & kModeComplementedTexts);
  wchar_t fileName[kNameSize];
  FileNameOf(name, fileName);
  wchar_t partName[kNameSize + kPartNameSize];
  {
    H_FILE file;
    if (const DWORD error = CreateWriteFile(writing, file, fileName, name, partName))
      return {error, LaunchStep::kWrite};
    // A short write (a full disk) leaves a cut file: it is not the entry.
    if (const DWORD error = WritePiece(writing, file, nullptr, bytes, static_cast<size_t>(size), complemented)) {
      file.Discard();
      return {error, LaunchStep::kWrite};
    }
    file.SetTimeFromInfo(info, 0);
  }
  if (const DWORD error = PutInPlace(writing, partName, fileName)) return {error, LaunchStep::kWrite};
  return HoldWritten(writing, index, name, fileName, {bytes, static_cast<uint64_t>(size), 0, 0, complemented});
}

// Writes a run entry's chunks into its file as they are decoded, and digests them.
class FileSink : public ChunkSink {
 public:
  FileSink(Writing& writing, H_FILE& file, ContentDigest& digest) : writing_(writing), file_(file), digest_(digest) {}
  bool Take(const uint8_t* bytes, size_t size) override {
    error = WritePiece(writing_, file_, &digest_, bytes, size);
    return error == 0;
  }
  DWORD error = 0;

 private:
  Writing& writing_;
  H_FILE& file_;
  ContentDigest& digest_;
};

// A run's entry into the file of its name as it is decoded, never held whole beyond the run's window,
// then checked (against the window, or the digest of what was written) and held. Data that does not
// decode leaves no file.
EntryOutcome WriteRunEntry(Writing& writing, RunDecoder& run, const ArchiveEntry& entry, int32_t index, bool last,
                           uint64_t runSize, const char* name, const char* info) {
  wchar_t fileName[kNameSize];
  FileNameOf(name, fileName);
  wchar_t partName[kNameSize + kPartNameSize];
  ContentDigest digest(writing.key);
  {
    H_FILE file;
    if (const DWORD error = CreateWriteFile(writing, file, fileName, name, partName))
      return {error, LaunchStep::kWrite};
    FileSink sink(writing, file, digest);
    if (run.Decode(entry, last, runSize, &sink) != CT_OK) {
      file.Discard();
      return sink.error ? EntryOutcome{sink.error, LaunchStep::kWrite} : EntryOutcome{kPayloadDamaged, LaunchStep::kDamaged};
    }
    file.SetTimeFromInfo(info, 0);
  }
  if (const DWORD error = PutInPlace(writing, partName, fileName)) return {error, LaunchStep::kWrite};
  const Expected expected{run.EntryBytes(), static_cast<uint64_t>(entry.decodedSize), writing.key, digest.Value()};
  return HoldWritten(writing, index, name, fileName, expected);
}

// The decoded size of every entry: the bytes a flat payload's extraction writes. Read from the headers
// alone, which a gigabyte of stored data does not slow down: the writing checks each entry as it comes
// to it, so an entry after a damaged one may count here and never be written.
uint64_t PayloadBytes(const PayloadArchive& archive) {
  uint64_t total = 0;
  int64_t at = archive.size >= 4 ? static_cast<int32_t>(ReadLittle32(archive.base)) : -1;
  while (at >= 0 && at + kEntryHeaderBytes <= archive.size) {
    const uint8_t* header = archive.base + at;
    const auto entrySize = static_cast<int32_t>(ReadLittle32(header + kEntrySizeField));
    const auto decodedSize = static_cast<int32_t>(ReadLittle32(header + kDecodedSizeField));
    if (entrySize < kEntryHeaderBytes) break;
    if (decodedSize > 0) total += static_cast<uint64_t>(decodedSize);
    at += entrySize;
  }
  return total;
}

// Every entry, each found from the one before, until one cannot be read (the end, a damaged entry),
// from the first, which `walk` has found already (`state`, and `entry` when present); false at the first
// entry that could not be written whole, was found changed, or does not decode (a run's entry: the run
// cannot go on past it).
bool WriteEntries(const PayloadArchive& archive, EntryWalk& walk, EntryState state, ArchiveEntry& entry,
                  const wchar_t* folderPath, const ExtractionNotes& notes, Writing& writing, LaunchFailure& failure) {
  RunDecoder run;
  uint64_t runSize = 0;
  char name[kNameSize];
  char info[kInfoSize];
  char utf8[3 * kNameSize];
  for (; state == EntryState::kPresent; state = walk.Next(&entry)) {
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
      outcome = WriteEntry(writing, archive, entry, index, name, info, size);
    }
    if (!plain) {
      Log("skipped %a: not a plain file name", name);
    } else if (outcome.error == 0) {
      Log("wrote %a, %u bytes", name, entry.decodedSize);
    }
    const int length = AnsiToUtf8Text(name, utf8, sizeof utf8);
    NoteStartable(notes, reinterpret_cast<const uint8_t*>(utf8), static_cast<uint32_t>(length), outcome.error);
    if (outcome.step != LaunchStep::kNone) {
      failure.Record(outcome.step, outcome.error, utf8, folderPath);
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

void NoteStartable(const ExtractionNotes& notes, const uint8_t* name, uint32_t bytes, uint32_t error) {
  for (int i = 0; i < notes.startableCount; ++i) {
    StartableFile& file = notes.startable[i];
    // Windows file names ignore case; the names started are the plan's own, install.exe and an
    // AutoInst_ name, where letters of other scripts are the same bytes.
    const char* other = file.name;
    if (!other || !other[0] || static_cast<uint32_t>(TextLen(other)) != bytes) continue;
    uint32_t k = 0;
    while (k < bytes && AsciiUpper(name[k]) == AsciiUpper(static_cast<uint8_t>(other[k]))) ++k;
    if (k < bytes) continue;
    file.written = error == 0;
    file.error = error;
  }
}

int ExtractPayload(wchar_t* folderPath, int32_t folderPathSize, const LauncherPayload& payload,
                   const ExtractionNotes& notes) {
  if (!notes.written) {
    WrittenFiles held(payload);
    ExtractionNotes withHold = notes;
    withHold.written = &held;
    return ExtractPayload(folderPath, folderPathSize, payload, withHold);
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
  // The first entry tells a tree from the older formats. Found once for both (the walk sums its checkword,
  // a pass over all its data), so a large file at the front is not read twice before its writing.
  const PayloadArchive& archive = payload.archive;
  EntryWalk walk(archive);
  ArchiveEntry first;
  const EntryState state = walk.Next(&first);
  const bool isTree = payload.tail || (state == EntryState::kPresent && first.mode == kModeTreeIndex);
  // A tree whose index cannot be read is damaged or crafted, and so is a tail whose files fail it: nothing
  // is made, not even the folder.
  PayloadTree opened;
  const TreePayload& tree = opened.tree();
  if (isTree && opened.Open(payload) != CT_OK) {
    opened.RecordFault(recorded);
    recorded.Record(LaunchStep::kPrepare, kPayloadDamaged, "", nullptr);
    return 0;
  }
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
  if (!unpack) {
    StuckFile stuck;
    CleanUp(folderPath, stuck);
    // Beside an elevated setup program, a file that this run did not write may be a DLL it would load.
    if (keep && stuck.error != 0) {
      recorded.Record(LaunchStep::kCleanUp, stuck.error, NameIn(stuck.path), folderPath);
      return 0;
    }
  }
  // The progress bar spans the bytes to write: a tree's from its index, which is read already.
  if (notes.progress)
    notes.progress->total = isTree ? static_cast<uint64_t>(tree.IndexBytes()) + tree.index().RunBytes()
                                   : PayloadBytes(archive);
  Writing writing{*notes.written, CtMem(kWritePiece, CtMem::kAsTaken), {}, DigestKey(), notes.progress, unpack};
  if (!isTree) return WriteEntries(archive, walk, state, first, folderPath, notes, writing, recorded) ? 1 : 0;
  // A fault of the tail's files comes first: the file it names is what is damaged, not the product's
  // file the writing stopped at.
  LaunchFailure treeFailure;
  const bool written = WriteTree(tree, folderPath, notes, writing, treeFailure);
  if (opened.RecordFault(recorded)) return 0;
  if (written) return 1;
  recorded = treeFailure;
  return 0;
}
