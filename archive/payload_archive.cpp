#include "archive/payload_archive.h"

#include "archive/archive_format.h"
#include "archive/block_decoder.h"
#include "archive/compress_error.h"
#include "archive/lzma2_decoder.h"
#include "archive/lzma2_run.h"
#include "framework/report_sinks.h"

#include <cstring>

namespace {

constexpr int kWeightPeriod = 16;

int32_t Field(const uint8_t* entry, int offset) { return static_cast<int32_t>(ReadLittle32(entry + offset)); }

// The entry whose header is at `offset`, checked: kNone when no header fits there or its entrySize is 0
// (both end the archive), kMalformed for a header whose sizes break the layout.
EntryState InspectAt(const PayloadArchive& archive, int64_t offset, ArchiveEntry* entry) {
  if (offset < 0 || offset + kEntryHeaderBytes > archive.size) return EntryState::kNone;
  const uint8_t* header = archive.base + offset;
  const int32_t entrySize = Field(header, kEntrySizeField);
  if (entrySize == 0) return EntryState::kNone;
  if (!HeaderFits(header, archive.size - offset)) return EntryState::kMalformed;
  *entry = EntryFrom(header, header + kEntryHeaderBytes, static_cast<int32_t>(offset));
  return EntryState::kPresent;
}

void CopyText(char* out, int32_t outSize, const uint8_t* text, int32_t length, bool complemented) {
  if (!out || outSize < 1) return;
  const int32_t count = length < outSize - 1 ? length : outSize - 1;
  const uint8_t flip = complemented ? 0xFF : 0x00;
  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<char>(text[i] ^ flip);
  out[count] = 0;
}

// Keeps the bytes of one entry of a run, which the run's other entries decode through.
class EntryKeeper : public ChunkSink {
 public:
  explicit EntryKeeper(uint8_t* data) : data_(data) {}
  bool Take(const uint8_t* bytes, size_t size) override {
    if (!keeping) return true;
    std::memcpy(data_ + kept_, bytes, size);
    kept_ += size;
    return true;
  }
  bool keeping = false;

 private:
  uint8_t* data_;
  size_t kept_ = 0;
};

// A run entry's data: its run decoded from the run's first entry up to it, through a window of the run's
// own. The first entry that does not decode is reported, and the data is then left as it was.
void DeliverRunData(const PayloadArchive& archive, int32_t index, uint8_t* data, int32_t decodedSize) {
  // The run's first entry: the last one at or before the entry, with only intact entries of the run
  // between them.
  EntryWalk walk(archive);
  ArchiveEntry entry, first;
  int32_t firstIndex = -1;
  while (walk.Index() < index && walk.Next(&entry) == EntryState::kPresent) {
    const DataKind kind = KindOf(entry.mode);
    if (kind == DataKind::kRunStart) {
      first = entry;
      firstIndex = walk.Index();
    }
    if (!IsRunMember(entry.mode) || !entry.intact) firstIndex = -1;
  }
  if (walk.Index() != index || firstIndex < 0) return;
  const uint64_t runSize = RunSize(archive, first, firstIndex);

  RunDecoder run;
  EntryKeeper keeper(data);
  EntryWalk rest(archive, first, firstIndex);
  entry = first;
  for (int32_t at = firstIndex;; ++at) {
    keeper.keeping = at == index;
    if (const int32_t error = run.Decode(entry, !rest.NextContinuesRun(), runSize, &keeper)) {
      // What was kept of the entry is not its data: the buffer goes back to what it held, zeros.
      if (keeper.keeping) std::memset(data, 0, static_cast<size_t>(decodedSize));
      ReportDecodeError(error);
      return;
    }
    if (at == index || rest.Next(&entry) != EntryState::kPresent) return;
  }
}

void DeliverData(const PayloadArchive& archive, int32_t index, const ArchiveEntry& entry, uint8_t* data,
                 int32_t capacity) {
  if (capacity < entry.decodedSize) return;
  switch (KindOf(entry.mode)) {
    case DataKind::kLzma2:
      DecodeLzma2Data(entry.stored, entry.storedLength, data, entry.decodedSize);
      return;
    case DataKind::kBlock:
      DecodeBlock(entry.stored, entry.storedLength, data, entry.decodedSize);
      return;
    case DataKind::kRunStart:
    case DataKind::kRunContinued:
      DeliverRunData(archive, index, data, entry.decodedSize);
      return;
    case DataKind::kUnknown:
      return;
    case DataKind::kPlain:
      break;
  }
  const int32_t count = capacity < entry.storedLength ? capacity : entry.storedLength;
  const uint8_t flip = (entry.mode & kModeComplementedTexts) ? 0xFF : 0x00;
  for (int32_t i = 0; i < count; ++i) data[i] = entry.stored[i] ^ flip;
  data[count] = 0;
}

}  // namespace

bool HeaderFits(const uint8_t* header, int64_t room) {
  const int32_t entrySize = Field(header, kEntrySizeField);
  const int32_t nameLength = Field(header, kNameLengthField);
  const int32_t infoLength = Field(header, kInfoLengthField);
  return entrySize >= kEntryHeaderBytes && entrySize <= room && nameLength >= 0 && infoLength >= 0 &&
         Field(header, kDecodedSizeField) >= 0 && int64_t{kEntryHeaderBytes} + nameLength + infoLength <= entrySize;
}

ArchiveEntry EntryFrom(const uint8_t* header, const uint8_t* body, int32_t offset) {
  const int32_t entrySize = Field(header, kEntrySizeField);
  const uint32_t mode = ReadLittle32(header + kModeField);
  const uint32_t checkword = ReadLittle32(header + kCheckwordField);
  const int32_t nameLength = Field(header, kNameLengthField);
  const int32_t infoLength = Field(header, kInfoLengthField);
  return {offset,
          entrySize,
          checkword,
          mode,
          nameLength,
          infoLength,
          Field(header, kDecodedSizeField),
          body,
          body + nameLength,
          body + nameLength + infoLength,
          entrySize - kEntryHeaderBytes - nameLength - infoLength,
          EntryCheckword(entrySize, mode, nameLength, infoLength, body) == checkword};
}

uint32_t EntryCheckword(int32_t entrySize, uint32_t mode, int32_t nameLength, int32_t infoLength,
                        const uint8_t* afterHeader) {
  const int32_t count = entrySize > kEntryHeaderBytes ? entrySize - kEntryHeaderBytes : 0;
  uint32_t sum = 0;
  int32_t p = 0;
  // Whole periods first, in a form the compiler can vectorise.
  for (; p + kWeightPeriod <= count; p += kWeightPeriod) {
    uint32_t period = 0;
    for (int j = 0; j < kWeightPeriod; ++j) period += afterHeader[p + j] * static_cast<uint32_t>(j + 1);
    sum += period;
  }
  for (; p < count; ++p) sum += afterHeader[p] * static_cast<uint32_t>(p % kWeightPeriod + 1);
  sum += static_cast<uint32_t>(entrySize) + mode + static_cast<uint32_t>(nameLength) +
         static_cast<uint32_t>(infoLength);
  return ~sum;
}

EntryWalk::EntryWalk(const PayloadArchive& archive) : archive_(archive) {
  if (archive.base && archive.size >= 4) position_ = Field(archive.base, 0);
}

EntryWalk::EntryWalk(const PayloadArchive& archive, const ArchiveEntry& from, int32_t fromIndex)
    : archive_(archive), position_(int64_t{from.offset} + from.entrySize), index_(fromIndex) {}

EntryState EntryWalk::Next(ArchiveEntry* entry) {
  if (position_ < 0) return EntryState::kNone;
  const EntryState state = InspectAt(archive_, position_, entry);
  if (state == EntryState::kNone) {
    position_ = -1;
    return state;
  }
  ++index_;
  // An entrySize too short for its own header can neither be stepped over nor walk backwards: the walk
  // ends after that entry.
  const int32_t entrySize = Field(archive_.base + position_, kEntrySizeField);
  position_ = entrySize < kEntryHeaderBytes ? -1 : position_ + entrySize;
  return state;
}

bool EntryWalk::NextContinuesRun() const {
  if (position_ < 0 || position_ + kEntryHeaderBytes > archive_.size) return false;
  // A damaged entry ends the archive for every reader, whatever its header says: the run ends before it,
  // and its last entry is the one Next gave last, whose chunks must end with the end marker.
  const uint8_t* header = archive_.base + position_;
  if (!HeaderFits(header, archive_.size - position_)) return false;
  const ArchiveEntry next = EntryFrom(header, header + kEntryHeaderBytes, static_cast<int32_t>(position_));
  return next.intact && KindOf(next.mode) == DataKind::kRunContinued;
}

EntryState PayloadArchive::InspectEntry(int32_t index, ArchiveEntry* entry) const {
  // Only the headers before it are read: the entry's own checkword is the one computed.
  if (index < 0 || !base || size < 4) return EntryState::kNone;
  int64_t position = Field(base, 0);
  for (int32_t i = 0; i < index; ++i) {
    if (position < 0 || position + kEntryHeaderBytes > size) return EntryState::kNone;
    const int32_t entrySize = Field(base + position, kEntrySizeField);
    if (entrySize < kEntryHeaderBytes) return EntryState::kNone;
    position += entrySize;
  }
  return InspectAt(*this, position, entry);
}

int PayloadArchive::ReadEntry(int32_t index, char* name, int32_t nameSize, char* info, int32_t infoSize,
                              uint8_t* data, int32_t* dataSize) const {
  ArchiveEntry entry;
  if (InspectEntry(index, &entry) != EntryState::kPresent) return 0;
  return ReadFound(entry, index, name, nameSize, info, infoSize, data, dataSize);
}

int PayloadArchive::ReadFound(const ArchiveEntry& entry, int32_t index, char* name, int32_t nameSize, char* info,
                              int32_t infoSize, uint8_t* data, int32_t* dataSize) const {
  if (!entry.intact) {
    ReportToSinks(kReportArchive, "Checkword erreur");
    return 0;
  }
  const bool complemented = entry.mode & kModeComplementedTexts;
  CopyText(name, nameSize, entry.name, entry.nameLength, complemented);
  CopyText(info, infoSize, entry.info, entry.infoLength, complemented);
  if (dataSize) {
    if (data) DeliverData(*this, index, entry, data, *dataSize);
    *dataSize = entry.decodedSize;
  }
  return 1;
}
