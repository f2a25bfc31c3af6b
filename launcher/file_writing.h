// One file of the payload written into the extraction folder: made anew (or, in an administrator's folder,
// written beside the file it replaces and put in its place once whole), then opened again, read back
// against what was written and held, so that what the launch starts is what it wrote.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "archive/memory_block.h"
#include "launcher/content_digest.h"
#include "launcher/extraction.h"
#include "launcher/launch_failure.h"
#include "launcher/patience.h"
#include "launcher/written_files.h"
#include "support/h_file.h"

// What became of one file: 0, or the Windows error and the step it failed at.
struct EntryOutcome {
  DWORD error = 0;
  LaunchStep step = LaunchStep::kNone;
};

// What a written file must hold: bytes in memory (a stored entry's, in the payload, complemented or not),
// or for a file no longer in memory whole, the keyed digest of the bytes written.
struct Expected {
  const uint8_t* bytes;  // null: compare digests
  uint64_t size;
  uint64_t key;
  uint64_t digest;
  bool complemented = false;  // the file holds the bytes complemented
};

// Files are written, counted in the progress and read back this many bytes at a time: a large file moves
// the progress bar as it goes, and plain data is complemented in a buffer no larger than this.
constexpr int32_t kWritePiece = 1 << 20;

// What the writing shares from one file to the next.
struct Writing {
  WrittenFiles& written;
  CtMem piece;  // kWritePiece bytes, for complementing plain data and for the read-back
  Patience patience;
  uint64_t key;  // of this run's digests
  ExtractionProgress* progress;
  // An administrator's folder: a file there is replaced only by a whole one, written under a name of its
  // own first, and none is held, as nothing is started from there.
  bool unpack;
  uint32_t partNumber = 0;
};

// A key that no other program knows, for the digests of this run.
uint64_t DigestKey();

// The characters a part file's name adds to the folder it goes into, terminator included.
constexpr int kPartNameSize = 21;

// Makes the file at `path` (a name in the current folder, or a full path) anew for writing: 0 once it is
// open, else the Windows error. The path is used in place and must outlive the open file. In tmp_kel a
// file of that name is replaced; one that this run holds under heldName (an earlier entry of the same
// name; null: none) is let go first, and one that another program holds for a moment is tried again. In
// an administrator's folder a file that has the name already stays until the new one is whole: the data
// goes to a part file beside it, whose path partPath receives (room for the path and kPartNameSize more);
// partPath is left empty when none is needed.
DWORD CreateWriteFile(Writing& writing, H_FILE& file, const wchar_t* path, const char* heldName, wchar_t* partPath);

// The system call that writes a file's bytes. Tests replace it to watch the pieces go out.
using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
extern WriteFileFunction g_writeFile;

// Writes bytes into the open file, complemented first in writing.piece when asked, in pieces of at most
// kWritePiece, each added to the digest (optional) and the progress as it is written: 0, or the Windows
// error (ERROR_DISK_FULL for a short write that the system gave none for).
DWORD WritePiece(Writing& writing, H_FILE& file, ContentDigest* digest, const uint8_t* bytes, size_t size,
                 bool complemented = false);

// Gives the whole file written at partPath the path's name, replacing the file there: 0, or the Windows
// error, the part file then deleted and the old one left as it was. Nothing to do for an empty partPath.
DWORD PutInPlace(Writing& writing, const wchar_t* partPath, const wchar_t* path);

// Opens the file just written and closed again and holds it (WrittenFiles, as `index` under heldName),
// then reads it back: in the moment between its closing and this opening another program may have
// replaced or changed it; once held, nobody can any more. In an administrator's folder it is only read
// back.
EntryOutcome HoldWritten(Writing& writing, int32_t index, const char* heldName, const wchar_t* path,
                         const Expected& expected);
