// The process's one memory zone: built before the application entry runs, released once at exit.
#pragma once

#include "archive/memory_block.h"

extern CtDynMemZone g_dynMemZone;
