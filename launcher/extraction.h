// The extraction: the whole payload into the folder "tmp_kel" under the user's temporary path, after
// the files that an earlier run left there have been deleted.
#pragma once

#include <cstdint>

#include "archive/memory_block.h"
#include "archive/payload_archive.h"
#include "launcher/launch_failure.h"

// The files collected by one pass of the clean-up: at most 20, by full path, in enumeration order.
struct FileBatch {
  static constexpr int kCapacity = 20;
  static constexpr int kPathSize = 256;

  int32_t count = 0;
  wchar_t paths[kCapacity][kPathSize];

  // The folder enumeration's callback: records one path; 1 while there is room for more, 0 when full.
  static int AddToBatch(void* batch, const wchar_t* fullPath, void* userValue);
};

// A file that the launch will start. The extraction notes whether this run wrote it whole: created, and
// every byte of its data written. When it did not, `error` holds the Windows error of the failed step
// (ERROR_FILE_NOT_FOUND when the payload holds no entry of that name). When several entries have the
// name (letters compared without case, as Windows does), the last one decides.
struct StartableFile {
  const char* name = nullptr;
  bool written = false;
  uint32_t error = 0;
};

// Which entries this run wrote whole, by index, so that a launcher that waited for its setup program can
// remove them, and only them, afterwards.
class WrittenFiles {
 public:
  // Room for the entries of `archive` (as many as the walk finds).
  explicit WrittenFiles(const PayloadArchive& archive);
  WrittenFiles(const WrittenFiles&) = delete;
  WrittenFiles& operator=(const WrittenFiles&) = delete;

  void Mark(int32_t index);
  bool Has(int32_t index) const;
  // Deletes from `folder` the file of each entry marked, by its name; a file that cannot go (held open by
  // a program still running) is left, not waited for. Returns how many were left.
  int RemoveFrom(const wchar_t* folder) const;

 private:
  const PayloadArchive archive_;
  int32_t count_ = 0;
  CtMem marks_;
};

// What the extraction tells the launch besides its result; each part optional.
struct ExtractionNotes {
  StartableFile* startable = nullptr;  // startableCount files the launch will start: written whole or not
  int startableCount = 0;
  LaunchFailure* failure = nullptr;    // why the extraction failed
  WrittenFiles* written = nullptr;     // the entries written whole
};

// Makes <temporary path>tmp_kel the current folder (creating it, one level, if needed) and leaves its
// path in folderPath (at most folderPathSize characters, the launcher gives 256), without a final
// backslash. Deletes the plain files of the folder whose names do not begin with ".", in passes of at
// most 20, until a pass finds no more files than have failed to go. Then writes every entry, in payload
// order until ReadEntry fails (a damaged entry ends the writing), by its name (code page 1252) into the
// folder, with its file time. An entry whose name is not a plain file name is skipped; nothing outside
// the folder is ever created, replaced or deleted.
// Returns 1 when the folder was entered and every entry written; 0 when the folder could be neither
// made nor entered (nothing deleted or written), or when an entry could not be written whole: its
// buffer could not be had, or its file created or written. The writing stops at such an entry and what
// was written of its file is deleted: the product in the folder is incomplete, and nothing of it may be
// started. `notes` receive the reason and what became of the files.
int ExtractPayload(wchar_t* folderPath, int32_t folderPathSize, const PayloadArchive& archive,
                   const ExtractionNotes& notes = {});
