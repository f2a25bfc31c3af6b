// The launcher's dialog template fitted to its texts: the language's and the product's name may need more
// room than the French the template was drawn for.
#pragma once

#include <windows.h>

#include "launcher/launcher_texts.h"

// Shows text in the dialog's text area and the texts' words on its buttons. kelpack's texts are shown in
// the system's message font, which has the characters of every language (the template's does not). The
// text area then grows, wider for a word longer than its line and taller for more lines, and the dialog
// with it, the buttons moving along; nothing is cut.
void ShowDialogTexts(HWND dialog, const wchar_t* text, const LauncherTexts& texts);
