// The payload that the launcher carries: its resource of type "EXE_DATA", identifier 1.
#pragma once

#include <windows.h>

#include "archive/payload_archive.h"

// The view of module's payload resource (null: the executable itself). The resource stays loaded for the
// life of the process, so the view is never released. Without such a resource the view is empty, and so
// is every plan drawn from it.
PayloadArchive OpenPayload(HMODULE module = nullptr);
