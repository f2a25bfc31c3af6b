// What kelpack wrote into the launcher for its publisher: the title, and the texts in the user's language.
// A launcher without these resources keeps the stamp's title and its own French.
#pragma once

#include <windows.h>

// Reads the title (KEL_TITLE) of module, or takes stampTitle (code page 1252) without one.
void LoadLauncherTitle(HMODULE module, const char* stampTitle);

// The title: the main window's text and the message boxes' caption.
const wchar_t* LauncherTitle();

// True when the title came from the publisher's resource.
bool HasPublisherTitle();

// Chooses the launcher's texts (CurrentTexts) from module's KEL_LANGUAGE and KEL_TEXTS and the user's
// Windows user interface language.
void ChooseLauncherTexts(HMODULE module);
