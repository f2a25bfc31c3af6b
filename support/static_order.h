// The process-wide objects built before the application entry runs, in the order they are built; exit
// destroys them in reverse. C++ leaves the order of static objects in different files open, so each of
// them carries one of these priorities (GCC's init_priority) instead.
#pragma once

enum StaticOrder {
  kStaticOrderBmpGroup = 1001,  // the named object "Groupe des BMPs"
  kStaticOrderMemZone,          // the global memory zone
  kStaticOrderReportRelay,      // the handler of "KelPassLogMess"
  kStaticOrderPalette,          // the shared drawing resources
};

#define KEL_STATIC_ORDER(order) __attribute__((init_priority(order)))
