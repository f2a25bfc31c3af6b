#include "launcher/appli.h"

#include "launcher/launch_sequence.h"
#include "launcher/stamp.h"

void APPLI::CreateMainWindow() {
  SERIAL_REF stamp;
  stamp.LoadStamp(nullptr, 0, 256);
  FormatProgramTitle(stamp, name, kNameSize);
  mainWindow = new H_FEN(name);
}
