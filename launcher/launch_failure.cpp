/*
 * Records the first failure of a launch and turns it into the message shown to the user. The UTF-8
 * overload of Record converts the name into a wide buffer and passes it to the wide overload. The
 * wide overload keeps the step, error, name and folder only while nothing is recorded yet, and
 * ExitCode derives the process result from them. FailureMessage picks the step's text, formats it
 * with the name and folder, and adds the file's path for a preparation failure. It then appends
 * either the system's text or the formatted error number.
 */
#include "launcher/launch_failure.h"

#include "support/formatted_text.h"
#include "support/wide_text.h"

void LaunchFailure::Record(LaunchStep failedStep, uint32_t windowsError, const char* fileName,
                           const wchar_t* inFolder) {
  // The buffer has the size of `name`, so converting first cuts nothing that the wide copy would
  // keep. Setting wide[0] to zero first leaves a terminated text even when nothing is appended.
  wchar_t wide[kNameSize];
  int position = 0;
  wide[0] = 0;
  WideAppendUtf8(wide, fileName, kNameSize, &position);
  Record(failedStep, windowsError, wide, inFolder);
}

void LaunchFailure::Record(LaunchStep failedStep, uint32_t windowsError, const wchar_t* fileName,
                           const wchar_t* inFolder) {
  // A kNone step is refused: it would fill `name` and `error` while Failed() stays false.
  if (Failed() || failedStep == LaunchStep::kNone) return;
  step = failedStep;
  error = windowsError;
  int position = 0;
  WideAppend(name, fileName, kNameSize, &position);
  // Each copy starts at the beginning of its own buffer.
  position = 0;
  WideAppend(folder, inFolder, kFolderSize, &position);
}

uint32_t LaunchFailure::ExitCode() const {
  if (!Failed()) return 0;
  // A failure recorded with error 0 still exits with kGeneralFailure (31), so a caller never reads
  // it as success.
  return error != 0 ? error : kGeneralFailure;
}

void FailureMessage(const LaunchFailure& failure, const wchar_t* systemText, wchar_t* text, int size,
                    const LauncherTexts& texts) {
  if (!text || size < 1) return;
  text[0] = 0;
  LauncherText id;
  switch (failure.step) {
    case LaunchStep::kWrite: id = kTextWriteFailed; break;
    case LaunchStep::kCleanUp: id = kTextRemoveFailed; break;
    case LaunchStep::kChanged: id = kTextChanged; break;
    case LaunchStep::kDamaged: id = kTextDamaged; break;
    case LaunchStep::kStart: id = kTextStartFailed; break;
    case LaunchStep::kFolder: id = kTextFolderFailed; break;
    case LaunchStep::kPrepare: id = kTextPrepareFailed; break;
    case LaunchStep::kNone:
    default: return;
  }
  texts.Format(id, failure.name, failure.folder, text, size);
  // The extra parts are appended after the formatted text's end.
  int position = WideLen(text);
  // The text names no file: one of the launcher's own that failed the preparation follows, by its path.
  if (failure.step == LaunchStep::kPrepare && failure.name[0]) {
    WideAppend(text, L"\r\n\r\n", size, &position);
    WideAppend(text, failure.folder, size, &position);
    WideAppend(text, L"\\", size, &position);
    WideAppend(text, failure.name, size, &position);
  }
  WideAppend(text, L"\r\n\r\n", size, &position);
  if (systemText && systemText[0]) {
    WideAppend(text, systemText, size, &position);
    return;
  }
  // FormatText is narrow, so the number is formatted into narrow digits and then widened.
  // 3221225477 gives "3221225477", which is formatted into what is left of the buffer after
  // `position`.
  char digits[16];
  FormatText(digits, sizeof digits, "%u", failure.ExitCode());
  wchar_t number[16];
  int numberLength = 0;
  WideAppendAnsi(number, digits, 16, &numberLength);
  texts.Format(kTextErrorNumber, number, nullptr, text + position, size - position);
}
