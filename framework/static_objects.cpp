// The framework's static objects, each at its place in the start-up order; exit destroys them in
// reverse. The program links this file whole, so they exist even though nothing refers to them.
#include "framework/appli_msg.h"
#include "framework/objet.h"
#include "support/static_order.h"

AUTO_OBJET g_bmpGroup KEL_STATIC_ORDER(kStaticOrderBmpGroup)(nullptr, "Groupe des BMPs");

HWND_REC_LOG g_reportRelay KEL_STATIC_ORDER(kStaticOrderReportRelay);
