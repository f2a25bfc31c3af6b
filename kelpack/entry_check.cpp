#include "kelpack/entry_check.h"

#include "archive/archive_format.h"
#include "archive/block_decoder.h"
#include "archive/compress_error.h"
#include "archive/lzma2_decoder.h"
#include "support/code_page_1252.h"

namespace {

// The decoder's code, in the words its report would have: "Erreur en décompréssion code N".
std::string DecodeErrorText(int32_t error) {
  char text[kDecodeErrorTextSize];
  FormatDecodeError(text, error);
  return AnsiToUtf8(text);
}

}  // namespace

EntryData DecodeEntryData(const ArchiveEntry& entry) {
  if (!entry.intact) return {nullptr, 0, "the checkword does not match"};
  if (entry.mode > kHighestMode) return {nullptr, 0, "mode " + std::to_string(entry.mode) + " is unknown"};
  EntryData data;
  data.size = static_cast<size_t>(entry.decodedSize);
  // Room for the zero byte that follows plain data, as in the launcher's buffers.
  data.buffer.reset(new uint8_t[data.size + 1]);
  if (entry.mode & (kModeCompressedData | kModeLzma2)) {
    // Quietly: extract decodes on several threads, and reports go to one list of sinks.
    int32_t written = entry.decodedSize;
    const int32_t error =
        (entry.mode & kModeLzma2)
            ? DecodeLzma2Quietly(entry.stored, entry.storedLength, data.buffer.get(), entry.decodedSize)
            : DecodeBlockQuietly(entry.stored, entry.storedLength, data.buffer.get(), entry.decodedSize, &written);
    if (error != CT_OK) return {nullptr, 0, "the data does not decode: " + DecodeErrorText(error)};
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
