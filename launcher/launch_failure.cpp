#include "launcher/launch_failure.h"

#include "support/formatted_text.h"
#include "support/wide_text.h"

void LaunchFailure::Record(LaunchStep failedStep, uint32_t windowsError, const char* fileName,
                           const wchar_t* inFolder) {
  wchar_t wide[kNameSize];
  int position = 0;
  wide[0] = 0;
  WideAppendAnsi(wide, fileName, kNameSize, &position);
  Record(failedStep, windowsError, wide, inFolder);
}

void LaunchFailure::Record(LaunchStep failedStep, uint32_t windowsError, const wchar_t* fileName,
                           const wchar_t* inFolder) {
  if (Failed() || failedStep == LaunchStep::kNone) return;
  step = failedStep;
  error = windowsError;
  int position = 0;
  WideAppend(name, fileName, kNameSize, &position);
  position = 0;
  WideAppend(folder, inFolder, kFolderSize, &position);
}

uint32_t LaunchFailure::ExitCode() const {
  if (!Failed()) return 0;
  return error != 0 ? error : kGeneralFailure;
}

void FailureMessage(const LaunchFailure& failure, const wchar_t* systemText, wchar_t* text, int size) {
  if (!text || size < 1) return;
  text[0] = 0;
  int position = 0;
  const auto ansi = [&](const char* part) { WideAppendAnsi(text, part, size, &position); };
  const auto wide = [&](const wchar_t* part) { WideAppend(text, part, size, &position); };
  switch (failure.step) {
    case LaunchStep::kWrite:
      ansi("Le fichier \xAB\xA0");
      wide(failure.name);
      ansi("\xA0\xBB n'a pas pu \xEAtre \xE9" "crit dans le dossier :\r\n");
      wide(failure.folder);
      break;
    case LaunchStep::kCleanUp:
      ansi("Le fichier \xAB\xA0");
      wide(failure.name);
      ansi("\xA0\xBB n'a pas pu \xEAtre supprim\xE9 du dossier :\r\n");
      wide(failure.folder);
      break;
    case LaunchStep::kChanged:
      ansi("Le fichier \xAB\xA0");
      wide(failure.name);
      ansi("\xA0\xBB a \xE9t\xE9 modifi\xE9 par un autre programme dans le dossier :\r\n");
      wide(failure.folder);
      break;
    case LaunchStep::kDamaged:
      ansi("Le fichier \xAB\xA0");
      wide(failure.name);
      ansi("\xA0\xBB est endommag\xE9 dans ce programme d'installation et n'a pas pu \xEAtre \xE9" "crit dans le "
           "dossier :\r\n");
      wide(failure.folder);
      break;
    case LaunchStep::kStart:
      ansi("Le programme \xAB\xA0");
      wide(failure.name);
      ansi("\xA0\xBB n'a pas pu \xEAtre lanc\xE9 depuis le dossier :\r\n");
      wide(failure.folder);
      break;
    case LaunchStep::kFolder:
      ansi("Le dossier :\r\n");
      wide(failure.folder);
      ansi("\r\nn'a pas pu \xEAtre cr\xE9\xE9 ni ouvert.");
      break;
    case LaunchStep::kPrepare:
      ansi("L'installation n'a pas pu \xEAtre pr\xE9par\xE9" "e.");
      break;
    case LaunchStep::kNone:
      return;
  }
  ansi("\r\n\r\n");
  if (systemText && systemText[0]) {
    wide(systemText);
    return;
  }
  char number[24];
  FormatText(number, sizeof number, "Erreur %u", failure.ExitCode());
  ansi(number);
}
