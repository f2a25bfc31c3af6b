/*
 * Builds the fixed-size text for a decoding failure's code and sends it to the report sinks under
 * kReportArchive.
 */
#include "archive/compress_error.h"

#include "framework/report_sinks.h"
#include "support/formatted_text.h"

void FormatDecodeError(char* text, int32_t error) {
  FormatText(text, kDecodeErrorTextSize, "Erreur en d\xE9" "compr\xE9ssion code %d", error);
}

void ReportDecodeError(int32_t error) {
  char text[kDecodeErrorTextSize];
  FormatDecodeError(text, error);
  ReportToSinks(kReportArchive, text);
}
