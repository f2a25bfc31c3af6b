// The launch: from the payload to the setup program, once per process, inside the hidden main window's
// handling of its launch command.
#pragma once

#include "launcher/extraction.h"
#include "launcher/launch_failure.h"
#include "launcher/launch_plan.h"
#include "launcher/open_payload.h"
#include "windows/main_fenetre.h"

// The launcher's main window: created hidden and never shown; it posts itself the launch command as
// soon as it exists, runs the launch when the command arrives, then closes, which ends the program.
class H_FEN : public MAIN_FENETRE {
 public:
  static constexpr int kLaunchCommand = 400;

  explicit H_FEN(const char* title);
  ~H_FEN() override = default;
  void DoCommand(MSG_INFO& message) override;
  void OnCreated() override;

  // Draws up the plan from the payload, asks for confirmation when there is a product, extracts, then
  // starts the automatic-install program and/or "install.exe". 1 when it went to its end, 0 when it
  // stopped early (nothing to install, refused, automatic install gave 0, or a failure). A launch that
  // failed (the folder, a file that could not be written whole, a program that could not be started)
  // starts nothing more, tells the user in a message box unless the command line asks for an unattended
  // run ("auto=1"), and leaves its Windows error as the application's exit code. Everything the run
  // wrote stays held until the programs it started have ended: install.exe inherits the held files, and
  // the launcher waits for it where it cannot (started through the consent prompt) or where it must give
  // back the folder it kept to itself (an elevated run). A launcher packed with --wait (its launch
  // options) waits for install.exe and leaves its exit code as the application's, then lets go and
  // removes the files this run wrote, once every program it started has ended.
  // The launcher's own words (see LauncherWords) come first: kelexe:log opens the log that every step
  // then goes to; kelexe:help, or a word it does not know (exit code ERROR_INVALID_PARAMETER, shown unless
  // unattended), shows the words and ends; kelexe:unpack writes the files into the folder it names and
  // starts nothing.
  int RunLaunch(const char* commandLine);

 private:
  // What one launch leaves for the end of the process.
  struct Outcome {
    LaunchFailure failure;
    bool setupWaited = false;
    uint32_t setupExitCode = 0;
    // Something started may still run (a program the shell started without giving its process): its
    // files must stay.
    bool stillRunning = false;
  };

  // unpackFolder: an administrator's folder to unpack into, starting nothing (see LauncherWords).
  int Launch(const char* commandLine, uint16_t options, const wchar_t* unpackFolder, Outcome& outcome);
  // Runs the extraction dialog; false, the failure recorded, when it did not write every file.
  bool Extract(wchar_t* folderPath, const LauncherPayload& payload, const ExtractionNotes& notes,
               LaunchFailure& failure);
  // Extracts the payload into folderPath and starts the programs of its plan.
  int LaunchFromFolder(const LaunchPlan& plan, const LauncherPayload& payload, wchar_t* folderPath,
                       const ExtractionNotes& notes, bool wait, Outcome& outcome);
  void ShowFailure(const LaunchFailure& failure, const wchar_t* systemText);
  // Logs the exit code and leaves it as the application's.
  void Exit(uint32_t exitCode);
};
