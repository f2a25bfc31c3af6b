/*
 * Turns an entry's stored bytes into its data, or into a sentence saying why they cannot be had.
 * DecodeEntryData handles entries that stand alone: it copies plain data, complemented when the
 * mode says so, or runs the LZMA2 or block decoder quietly into a buffer reused from a spare.
 * EntryDecoding feeds a run's entries one by one through a RunDecoder, and a Collector copies each
 * entry's chunks into its buffer or only counts them. The checks come in a fixed order (checkword,
 * run membership, known mode, then decoding and length), so the first one that fails names the
 * problem.
 */
#include "kelpack/entry_check.h"

#include <cstring>
#include <utility>

#include "archive/archive_format.h"
#include "archive/block_decoder.h"
#include "archive/compress_error.h"
#include "archive/lzma2_decoder.h"
#include "support/code_page_1252.h"

namespace {

// The result has no buffer and size 0, so its bytes() is empty.
EntryData Problem(std::string text) {
  EntryData data;
  data.problem = std::move(text);
  return data;
}

// The spare, emptied, with room for size bytes and the zero byte that follows plain data, as in the
// launcher's buffers.
EntryData Room(EntryData spare, size_t size) {
  // A spare that is too small is replaced, and its old buffer is freed; a large enough one is kept
  // as is. For example, a 90,001-byte spare serves a 50,000-byte entry, and even a 0-byte entry
  // needs a 1-byte buffer. The new buffer is not zero-filled.
  if (spare.capacity < size + 1) {
    spare.buffer.reset(new uint8_t[size + 1]);
    spare.capacity = size + 1;
  }
  spare.size = size;
  spare.problem.clear();
  return spare;
}

}  // namespace

// FormatDecodeError writes into a fixed char array, and the text is converted from code page 1252
// to UTF-8 for the terminal.
std::string DecodeErrorText(int32_t error) {
  char text[kDecodeErrorTextSize];
  FormatDecodeError(text, error);
  return AnsiToUtf8(text);
}

EntryData DecodeEntryData(const ArchiveEntry& entry, EntryData spare, BlockStageBuffers* stages) {
  if (!entry.intact) return Problem("the checkword does not match");
  if (IsRunMember(entry.mode)) return Problem("an entry of a run decodes only after the run's earlier entries");
  const DataKind kind = KindOf(entry.mode);
  if (kind == DataKind::kUnknown) return Problem("mode " + std::to_string(entry.mode) + " is unknown");
  // This allocation may throw; DecodeAhead catches that into the entry's slot and rethrows it from
  // Take.
  EntryData data = Room(std::move(spare), static_cast<size_t>(entry.decodedSize));
  if (kind != DataKind::kPlain) {
    // Quietly: extract decodes on several threads, and reports go to one list of sinks.
    int32_t written = entry.decodedSize;
    const int32_t error =
        kind == DataKind::kLzma2
            ? DecodeLzma2Quietly(entry.stored, entry.storedLength, data.buffer.get(), entry.decodedSize)
            : DecodeBlockQuietly(entry.stored, entry.storedLength, data.buffer.get(), entry.decodedSize, &written,
                                 stages);
    if (error != CT_OK) return Problem("the data does not decode: " + DecodeErrorText(error));
    if (written != entry.decodedSize)
      return Problem("the data decodes to " + std::to_string(written) + " bytes, not " + std::to_string(entry.decodedSize));
  } else {
    // Plain data is copied byte for byte, so its stored and decoded lengths must agree.
    if (entry.storedLength != entry.decodedSize)
      return Problem("the stored data holds " + std::to_string(entry.storedLength) + " bytes, not " +
                  std::to_string(entry.decodedSize));
    // XOR with 0xFF complements every byte; with 0x00 it is a plain copy.
    const uint8_t flip = (entry.mode & kModeComplementedTexts) ? 0xFF : 0x00;
    for (int32_t i = 0; i < entry.storedLength; ++i) data.buffer[static_cast<size_t>(i)] = entry.stored[i] ^ flip;
  }
  return data;
}

namespace {

// Collects a run entry's chunks into its buffer, or drops them.
class Collector : public ChunkSink {
 public:
  explicit Collector(uint8_t* buffer) : buffer_(buffer) {}
  // Chunks are appended at taken_. With a null buffer they are only counted, so an entry that is
  // not kept still moves the run's stream forward.
  bool Take(const uint8_t* bytes, size_t size) override {
    if (buffer_) std::memcpy(buffer_ + taken_, bytes, size);
    taken_ += size;
    return true;
  }

 private:
  uint8_t* buffer_;
  size_t taken_ = 0;
};

}  // namespace

EntryDecoding::EntryDecoding(const PayloadArchive& archive)
    : archive_(archive), run_(std::make_unique<RunDecoder>()) {}
EntryDecoding::~EntryDecoding() = default;

EntryData EntryDecoding::Decode(const ArchiveEntry& entry, int32_t index, bool keep, EntryData spare) {
  // An entry outside a run is decoded alone. When it is not kept, its buffer is dropped, but its
  // problem text and size stay.
  if (!IsRunMember(entry.mode)) {
    EntryData data = DecodeEntryData(entry, std::move(spare));
    if (!keep) data.buffer.reset();
    return data;
  }
  // The walk from this entry tells whether the next one continues the run; if not, this entry is
  // the run's last and must hold its end marker.
  EntryWalk after(archive_, entry, index);
  // The window is sized by the run's whole output.
  const uint64_t runSize = KindOf(entry.mode) == DataKind::kRunStart ? RunSize(archive_, entry, index) : 0;
  // The stream cannot go on past an entry whose checkword fails.
  if (!entry.intact) {
    run_->Break();
    return Problem("the checkword does not match");
  }
  EntryData data;
  // When the data is not kept, it has no buffer but still gets its size, and the Collector then
  // only counts the chunks.
  if (keep) data = Room(std::move(spare), static_cast<size_t>(entry.decodedSize));
  data.size = static_cast<size_t>(entry.decodedSize);
  Collector collector(data.buffer.get());
  const int32_t error = run_->Decode(entry, !after.NextContinuesRun(), runSize, &collector);
  if (error == CT_ERR_RUN_BROKEN) return Problem("the run's data before this entry does not decode");
  if (error == CT_ERR_RUN_NOT_STARTED) return Problem("the entry continues a run, and no run goes on before it");
  if (error == CT_ERR_LZMA2_NO_END)
    return Problem("the run ends with this entry (the entry after it does not continue the run, or is damaged), "
                   "and its chunks end without the run's end marker");
  if (error != CT_OK) return Problem("the data does not decode: " + DecodeErrorText(error));
  // A run entry that is not kept comes back empty, with size 0, unlike one that stands alone.
  if (!keep) return {};
  return data;
}
