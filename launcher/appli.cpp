#include "launcher/appli.h"

#include "launcher/launch_sequence.h"
#include "launcher/publisher_resources.h"
#include "launcher/stamp.h"

void APPLI::CreateMainWindow() {
  SERIAL_REF stamp;
  stamp.LoadStamp(nullptr, 0, 256);
  FormatProgramTitle(stamp, name, kNameSize);
  // The publisher's title, when kelpack wrote one, stands in for the stamp's everywhere the user sees it.
  LoadLauncherTitle(CurrentInstanceHandle(), name);
  ChooseLauncherTexts(CurrentInstanceHandle());
  mainWindow = new H_FEN(name);
}
