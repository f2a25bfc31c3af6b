// The launcher's two dialogs, both on the template AUTO_IST: the confirmation and the extraction.
#pragma once

#include <cstdint>

#include "archive/payload_archive.h"
#include "launcher/extraction.h"
#include "windows/m_dialog.h"

// Control identifiers of AUTO_IST.
constexpr int kOkButton = 1;
constexpr int kQuitButton = 2;
constexpr int kTextArea = 20;

// Asks the user to confirm the product's installation: 1 for "OK" or Enter, 0 for "Quitter" or
// Escape. A command line that contains "auto=1" (exactly, within its first 255 characters) confirms it.
class IST_DLG : public M_DIALOG {
 public:
  IST_DLG(OBJET* owner, const char* confirmation, const char* launcherCommandLine);
  ~IST_DLG() override = default;
  void OnInitDialog(MSG_INFO& message) override;

  char commandLine[256] = {};
  char confirmText[512] = {};
};

// Shows "... préparation de l'installation ..." without buttons while the payload is extracted, and
// ends by itself: 1 when the extraction succeeded, 0 when it failed. `notes` learn what the extraction
// tells besides (see ExtractPayload).
class CtExtractDlg : public M_DIALOG {
 public:
  static constexpr int kStartCommand = 100;

  CtExtractDlg(OBJET* owner, wchar_t* folderPath, int32_t folderPathSize, const PayloadArchive* archive,
               const ExtractionNotes& notes = {});
  ~CtExtractDlg() override = default;
  void DoCommand(MSG_INFO& message) override;
  void OnInitDialog(MSG_INFO& message) override;

  wchar_t* folderPath;
  int32_t folderPathSize;
  const PayloadArchive* archive;
  ExtractionNotes notes;
};
