// The launcher's application object.
#pragma once

#include "framework/application.h"

class APPLI : public MAIN {
 public:
  using MAIN::MAIN;
  // Reads the program's stamp, titles the application "Virelo Informatique. Dravix <version>" (or with
  // the publisher's title, when the launcher carries one), chooses the texts' language, and creates the
  // hidden main window with that title.
  void CreateMainWindow() override;
  // Asked to come forward, the launcher's window stays hidden.
  int ActivateShowCommand() override { return SW_HIDE; }
};
