// The launcher's two dialogs, both on the template AUTO_IST: the confirmation and the extraction.
#pragma once

#include <atomic>
#include <cstdint>

#include "launcher/extraction.h"
#include "launcher/open_payload.h"
#include "windows/m_dialog.h"

// Control identifiers of AUTO_IST.
constexpr int kOkButton = 1;
constexpr int kQuitButton = 2;
constexpr int kTextArea = 20;
// The extraction's progress bar, which the extraction dialog adds under its text.
constexpr int kProgressBar = 30;

// Asks the user to confirm the product's installation: 1 for "OK" or Enter, 0 for "Quitter" or
// Escape. A command line that contains "auto=1" (exactly, within its first 255 characters) confirms it.
class IST_DLG : public M_DIALOG {
 public:
  static constexpr int kConfirmSize = 512;

  IST_DLG(OBJET* owner, const wchar_t* confirmation, const char* launcherCommandLine);
  ~IST_DLG() override = default;
  void OnInitDialog(MSG_INFO& message) override;

  char commandLine[256] = {};
  wchar_t confirmText[kConfirmSize] = {};
};

// Shows "... préparation de l'installation ..." (in the launcher's language) without buttons and a
// progress bar while the payload is extracted, and ends by itself: 1 when the extraction succeeded, 0
// when it failed. `notes` learn what the extraction tells besides (see ExtractPayload).
class CtExtractDlg : public M_DIALOG {
 public:
  static constexpr int kStartCommand = 100;

  CtExtractDlg(OBJET* owner, wchar_t* folderPath, int32_t folderPathSize, const LauncherPayload* payload,
               const ExtractionNotes& notes = {});
  ~CtExtractDlg() override;
  void DoCommand(MSG_INFO& message) override;
  void OnInitDialog(MSG_INFO& message) override;
  void OnTimer(MSG_INFO& message) override;
  void OnOk(MSG_INFO& message) override;
  void OnCancel(MSG_INFO& message) override;

  wchar_t* folderPath;
  int32_t folderPathSize;
  const LauncherPayload* payload;
  ExtractionNotes notes;

 private:
  static DWORD WINAPI Work(void* self);
  void AddProgressBar();
  void Finish();

  HANDLE worker_ = nullptr;
  HWND bar_ = nullptr;
  ExtractionProgress progress_;
  int extracted_ = 0;
  std::atomic<bool> done_{false};
};
