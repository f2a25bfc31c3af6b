// A report sink for tests: it joins the sink list for its life and keeps every text it receives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/report_sinks.h"

class ReportRecorder : public LOG_SINK {
 public:
  explicit ReportRecorder(uint16_t code) : LOG_SINK(code) { AddLogSink(*this); }
  void Report(const char* text) override { reports.emplace_back(text); }

  std::vector<std::string> reports;
};
