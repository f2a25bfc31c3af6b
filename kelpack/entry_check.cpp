#include "kelpack/entry_check.h"

#include "archive/archive_format.h"
#include "archive/block_decoder.h"
#include "archive/lzma2_decoder.h"
#include "framework/report_sinks.h"
#include "support/code_page_1252.h"

namespace {

// Catches the decoder's report, whose text names the error code.
class DecoderReport : public LOG_SINK {
 public:
  DecoderReport() : LOG_SINK(kReportArchive) { AddLogSink(*this); }
  void Report(const char* text) override { text_ = AnsiToUtf8(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

EntryData DecodeEntryData(const ArchiveEntry& entry) {
  if (!entry.intact) return {nullptr, 0, "the checkword does not match"};
  if (entry.mode > kHighestMode) return {nullptr, 0, "mode " + std::to_string(entry.mode) + " is unknown"};
  EntryData data;
  data.size = static_cast<size_t>(entry.decodedSize);
  // Room for the zero byte that follows plain data, as in the launcher's buffers.
  data.buffer.reset(new uint8_t[data.size + 1]);
  if (entry.mode & (kModeCompressedData | kModeLzma2)) {
    // The two codecs report and return alike: the decoded size, or 0 and a report naming the error.
    const auto decode = (entry.mode & kModeLzma2) ? DecodeLzma2Data : DecodeBlock;
    DecoderReport report;
    const int32_t written = decode(entry.stored, entry.storedLength, data.buffer.get(), entry.decodedSize);
    if (!report.text().empty()) return {nullptr, 0, "the data does not decode: " + report.text()};
    if (written != entry.decodedSize)
      return {nullptr, 0,
              "the data decodes to " + std::to_string(written) + " bytes, not " + std::to_string(entry.decodedSize)};
  } else {
    if (entry.storedLength != entry.decodedSize)
      return {nullptr, 0,
              "the stored data holds " + std::to_string(entry.storedLength) + " bytes, not " +
                  std::to_string(entry.decodedSize)};
    const uint8_t flip = (entry.mode & kModeComplementedTexts) ? 0xFF : 0x00;
    for (int32_t i = 0; i < entry.storedLength; ++i) data.buffer[static_cast<size_t>(i)] = entry.stored[i] ^ flip;
  }
  return data;
}
