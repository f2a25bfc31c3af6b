// How long the extraction waits for a file or folder that another program holds for a moment.
#pragma once

#include <windows.h>

// Virus scanners and indexers open new files for a moment, and a program that keeps rewriting a file
// holds it most of the time: a step that fails with a sharing violation is tried again, a little later,
// while some of the patience is left. Patience is spent once per step, not per file, so that files held
// for good cost it once.
class Patience {
 public:
  static constexpr int kTries = 40;
  static constexpr DWORD kPauseMilliseconds = 25;

  // True, after a pause, when a step that failed with `error` is worth trying again.
  bool TryAgain(DWORD error) {
    if (error != ERROR_SHARING_VIOLATION || tries_ <= 0) return false;
    --tries_;
    Sleep(kPauseMilliseconds);
    return true;
  }

 private:
  int tries_ = kTries;
};
