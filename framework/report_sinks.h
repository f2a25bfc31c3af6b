// Report sinks: the framework's one channel for failure reports. A failing step formats a text and sends
// it under a 16-bit code; the sink of that code, then the catch-all sink 0, receive it. The launcher
// itself registers no sink, so its reports are dropped; tests and tools register their own.
#pragma once

#include <cstdint>

// The codes under which the system reports.
enum ReportCode : uint16_t {
  kReportDialog = 67,    // a modal dialog could not be created
  kReportArchive = 69,   // an archive entry failed its checkword, or a block failed to decode
  kReportProcess = 101,  // a program could not be started
};

class LOG_SINK {
 public:
  explicit LOG_SINK(uint16_t code) : code_(code) {}
  LOG_SINK(const LOG_SINK&) = delete;
  LOG_SINK& operator=(const LOG_SINK&) = delete;
  // A sink leaves the list when it is destroyed, so the list never holds a dead sink.
  virtual ~LOG_SINK();

  virtual void Report(const char* text) = 0;

  uint16_t code() const { return code_; }
  LOG_SINK* next() const { return next_; }

 private:
  friend void AddLogSink(LOG_SINK& sink);
  friend void RemoveLogSink(LOG_SINK& sink);

  LOG_SINK* next_ = nullptr;
  uint16_t code_;
  bool listed_ = false;
};

// Puts sink at the head of the list (the most recent sink is found first). Adding a listed sink does nothing.
void AddLogSink(LOG_SINK& sink);
// Takes sink out of the list; a sink that is not listed is left alone.
void RemoveLogSink(LOG_SINK& sink);

// The first sink, from the head, whose code equals the low 16 bits of code; null when there is none.
LOG_SINK* FindLogSink(uint32_t code);

// Sends text (the shared empty text when null) to the sink of code, then to sink 0 unless the code is
// itself 0 in its low 16 bits, so a report reaches at most two sinks and sink 0 at most once.
void ReportToSinks(uint32_t code, const char* text);

// A 256-byte text that nothing writes: it always holds the empty text.
extern const char g_emptyText[256];
