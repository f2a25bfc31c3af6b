// A launch that could not go to its end, and what the user is told of it.
#pragma once

#include <cstdint>

#include "launcher/launcher_texts.h"

enum class LaunchStep : uint8_t {
  kNone,
  kFolder,   // the extraction folder could be neither made nor entered
  kPrepare,  // the extraction could not run at all
  kWrite,    // a file of the product could not be written whole
  kStart,    // a setup program could not be started
  kCleanUp,  // an elevated run found a file in the folder that it could not delete
  kChanged,  // a file was found changed by another program after it was written
  kDamaged,  // the payload's data of a file does not decode
};

// ERROR_FILE_INVALID: the exit code of a launch that found one of its files changed by another program.
constexpr uint32_t kFileChanged = 1006;
// ERROR_FILE_CORRUPT: the exit code of a launch whose payload holds data that does not decode.
constexpr uint32_t kPayloadDamaged = 1392;

// ERROR_GEN_FAILURE: the exit code of a failure for which the system gave no error.
constexpr uint32_t kGeneralFailure = 31;

struct LaunchFailure {
  static constexpr int kNameSize = 260;
  static constexpr int kFolderSize = 264;

  // Records a failure unless one is recorded already: the first is what went wrong, the others follow
  // from it. The name is UTF-8 (as the launch plan holds names), or wide, as a folder lists it; the folder
  // may be empty or null. Both are cut to their buffers.
  void Record(LaunchStep failedStep, uint32_t windowsError, const char* fileName, const wchar_t* inFolder);
  void Record(LaunchStep failedStep, uint32_t windowsError, const wchar_t* fileName, const wchar_t* inFolder);
  bool Failed() const { return step != LaunchStep::kNone; }
  // The process's exit code: 0 without a failure, else the failure's Windows error, never 0.
  uint32_t ExitCode() const;

  LaunchStep step = LaunchStep::kNone;
  uint32_t error = 0;
  wchar_t name[kNameSize] = {};
  wchar_t folder[kFolderSize] = {};
};

// The user's message, in the launcher's language (texts): which file could not be written or started and
// in which folder (a preparation that a file of the launcher's own failed: the text, then that file's
// path), then the system's own text for the error (systemText; without one, the error's number). Cut to
// `size` characters.
void FailureMessage(const LaunchFailure& failure, const wchar_t* systemText, wchar_t* text, int size,
                    const LauncherTexts& texts = CurrentTexts());
