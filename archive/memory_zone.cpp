#include "archive/memory_zone.h"

#include "support/static_order.h"

// A static object: exit runs its destructor exactly once.
CtDynMemZone g_dynMemZone KEL_STATIC_ORDER(kStaticOrderMemZone);
