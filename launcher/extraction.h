// The extraction: the whole payload into the folder "tmp_kel" under the user's temporary path, after
// the files that an earlier run left there have been deleted.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "archive/payload_archive.h"
#include "launcher/launch_failure.h"
#include "launcher/open_payload.h"
#include "launcher/written_files.h"

// The files collected by one pass of the clean-up: at most 20, by full path, in enumeration order.
struct FileBatch {
  static constexpr int kCapacity = 20;
  static constexpr int kPathSize = 256;

  int32_t count = 0;
  wchar_t paths[kCapacity][kPathSize];

  // The folder enumeration's callback: records one path; 1 while there is room for more, 0 when full.
  static int AddToBatch(void* batch, const wchar_t* fullPath, void* userValue);
};

// A file that the launch will start, at the top of the folder. The extraction notes whether this run
// wrote it whole: created, and every byte of its data written. When it did not, `error` holds the Windows
// error of the failed step (ERROR_FILE_NOT_FOUND when the payload holds no entry of that name). When
// several entries have the name (letters compared without case, as Windows does), the last one decides.
struct StartableFile {
  const char* name = nullptr;  // UTF-8
  bool written = false;
  uint32_t error = 0;
};

// How far the extraction has come, for a progress bar on another thread: the bytes written of the
// payload's total, in thousandths. The extraction sets the total and counts; the bar reads `permille`.
struct ExtractionProgress {
  void Add(uint64_t bytes) {
    written += bytes;
    const uint64_t share = total == 0 ? kWhole : written * kWhole / total;
    permille.store(static_cast<uint32_t>(share < kWhole ? share : kWhole), std::memory_order_relaxed);
  }

  static constexpr uint32_t kWhole = 1000;
  uint64_t total = 0;    // the extraction's own, like `written`
  uint64_t written = 0;
  std::atomic<uint32_t> permille{0};
};

// What the extraction tells the launch besides its result; each part optional.
struct ExtractionNotes {
  StartableFile* startable = nullptr;  // startableCount files the launch will start: written whole or not
  int startableCount = 0;
  LaunchFailure* failure = nullptr;    // why the extraction failed
  WrittenFiles* written = nullptr;     // receives the held folder and files; without it they are let go
                                       // as the extraction returns
  ExtractionProgress* progress = nullptr;  // counts the bytes written, of a total the extraction sets
  // An administrator's folder to unpack into in place of tmp_kel (see ExtractPayload), as given: relative
  // to the current folder or full.
  const wchar_t* unpackFolder = nullptr;
};

// Notes in the startable files of `notes` that the file at the top of the folder named name (bytes of
// UTF-8) was written whole (error 0) or not.
void NoteStartable(const ExtractionNotes& notes, const uint8_t* name, uint32_t bytes, uint32_t error);

// The system call that opens a file again once it has been written, to check it and hold it. Tests
// replace it to play another program that changes the file in between, which a real one does by chance.
using OpenFileFunction = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
extern OpenFileFunction g_openWrittenFile;

// Takes <temporary path>tmp_kel (see TakeFolder: made one level if needed, held, kept to an elevated
// run, entered) and leaves its path in folderPath (at most folderPathSize characters, the launcher gives
// 256), without a final backslash. Deletes the plain files of the folder whose names do not begin with
// ".", in passes of at most 20, until a pass finds no more files than have failed to go; an elevated run
// stops at a file that would not go, rather than leave it beside its setup program. Then writes every
// entry, in payload order until ReadEntry fails (a damaged entry ends the writing), by its name (code
// page 1252) into the folder, with its file time; each file, once written and closed, is opened again,
// held, and read back: it must hold exactly the entry's data, or another program changed it meanwhile.
// An entry whose name is not a plain file name is skipped; nothing outside the folder is ever created,
// replaced or deleted. A tree (see WriteTree) is written folder by folder: each of its folders made,
// held, and emptied of the files an earlier run left, before its files are written.
// Returns 1 when the folder was taken and every entry written and held; 0 when the folder could not be
// taken (nothing deleted or written), when an elevated run found a file it could not delete, or when an
// entry could not be written whole (its buffer could not be had, its file created or written) or was
// found changed. The writing stops at such an entry and what was written of its file is deleted: the
// product in the folder is incomplete, and nothing of it may be started. `notes` receive the reason
// and what became of the files.
// With notes.unpackFolder the folder is that one, made with the folders above it when missing, held and
// entered as tmp_kel is, but never kept to an elevated run nor cleaned: what is in it stays, and a file
// of an entry's name is replaced only by the whole entry, written under a name of its own beside it
// first. Its files are read back but not held: nothing is started from there. Each step goes to the
// launch log. notes.progress is given the total of the bytes to write (without a walk over the data),
// then counts them as they go out, at most kWritePiece at a time.
// A tree after the image (KEL_TAIL) is read from the launcher's files as it is written (see PayloadTree):
// a file missing, cut or not the one the image vouches for fails the extraction (LaunchStep::kPrepare,
// naming that file: see TailReader) before anything is made when the index or a size shows it, else at
// the block that shows it, the file being written then deleted.
int ExtractPayload(wchar_t* folderPath, int32_t folderPathSize, const LauncherPayload& payload,
                   const ExtractionNotes& notes = {});
