/*
 * Keeps report sinks in a singly linked list with the newest at the head. The listed_ flag makes
 * adding and removing idempotent, and a sink's destructor removes it.
 */
#include "framework/report_sinks.h"

namespace {
LOG_SINK* g_sinkHead = nullptr;
}

const char g_emptyText[256] = {};

LOG_SINK::~LOG_SINK() { RemoveLogSink(*this); }

void AddLogSink(LOG_SINK& sink) {
  if (sink.listed_) return;
  sink.next_ = g_sinkHead;
  sink.listed_ = true;
  g_sinkHead = &sink;
}

void RemoveLogSink(LOG_SINK& sink) {
  if (!sink.listed_) return;
  for (LOG_SINK** link = &g_sinkHead; *link; link = &(*link)->next_) {
    if (*link == &sink) {
      *link = sink.next_;
      break;
    }
  }
  sink.next_ = nullptr;
  sink.listed_ = false;
}

LOG_SINK* FindLogSink(uint32_t code) {
  // Only the low 16 bits count, so 0x00010045 looks for sink 69.
  const uint16_t wanted = static_cast<uint16_t>(code);
  for (LOG_SINK* sink = g_sinkHead; sink; sink = sink->next())
    if (sink->code() == wanted) return sink;
  return nullptr;
}

void ReportToSinks(uint32_t code, const char* text) {
  if (!text) text = g_emptyText;
  if (LOG_SINK* own = FindLogSink(code)) own->Report(text);
  // A code of 0 has already reached the catch-all as its own sink.
  if (static_cast<uint16_t>(code) != 0) {
    if (LOG_SINK* catchAll = FindLogSink(0)) catchAll->Report(text);
  }
}
