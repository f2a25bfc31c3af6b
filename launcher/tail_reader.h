// The bytes of a payload kept out of the image (KEL_TAIL): read from the launcher's own file and the
// volumes beside it, a block at a time, each block handed on only once its SHA-256 is the one the image
// holds for it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "archive/entry_stream.h"
#include "archive/local_heap.h"
#include "launcher/launch_failure.h"
#include "launcher/tail_layout.h"

class TailReader : public ByteSource {
 public:
  TailReader() = default;
  TailReader(const TailReader&) = delete;
  TailReader& operator=(const TailReader&) = delete;
  ~TailReader();

  // Checks the resource `tail` of `module` (TailLayout) and the files it names before any byte is read:
  // the module's own file (its path of any length) must hold the first volume from Start on, and each
  // later volume, a file of its name in the same folder, must be exactly its size. Each file is opened
  // sharing reading only. False at the first fault (see Fault); then nothing reads.
  bool Open(const uint8_t* tail, uint32_t tailSize, HMODULE module);

  // The payload's next bytes, volume after volume; fewer than asked at its end or at a fault: a file that
  // cannot be opened or read (its Windows error), one that ends early (ERROR_HANDLE_EOF), one of another
  // size than its volume's or a block whose digest is not its own (kPayloadDamaged).
  size_t Read(uint8_t* bytes, size_t size) override;

  // The first fault, as a launch's failure (LaunchStep::kPrepare): its error, the file's name (the
  // launcher's own or the volume's) and its folder. False, nothing recorded, when there was none.
  bool RecordFault(LaunchFailure& failure) const;

 private:
  bool Fail(uint32_t error);
  // The path of volume_ (number volumeNumber_) into path_; false when it does not fit.
  bool PathOfVolume();
  // Opens it, checks its size and stands at its first byte.
  bool OpenVolume();
  bool NextBlock();

  // Set as Open and the reading come to them.
  TailLayout layout_;
  TailVolume volume_;
  uint64_t volumeLeft_;    // of the open volume's bytes, not yet read
  const uint8_t* digest_;  // of the next block
  wchar_t* path_;

  uint32_t volumeNumber_ = 0;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  // The module's path, cut after its folder (ownName_ the rest), and in path_ the long-path form of the
  // folder followed by the name of the file being opened.
  LocalBlock paths_{nullptr, nullptr};
  wchar_t* ownName_ = nullptr;
  int folderLength_ = 0;
  LocalBlock block_{nullptr, nullptr};
  uint32_t blockFill_ = 0;
  uint32_t blockAt_ = 0;
  uint32_t error_ = 0;
  bool opened_ = false;  // and bytes are left to read
};
