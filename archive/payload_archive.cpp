#include "archive/payload_archive.h"

#include "archive/archive_format.h"
#include "archive/block_decoder.h"
#include "archive/lzma2_decoder.h"
#include "framework/report_sinks.h"

namespace {

constexpr int kWeightPeriod = 16;

int32_t Field(const uint8_t* entry, int offset) { return static_cast<int32_t>(ReadLittle32(entry + offset)); }

// Finds the header of entry `index`. The walk ends past the last header that fits, at an entrySize of
// 0, and at an entry too short for its own header: such an entrySize can neither be stepped over nor
// walk backwards.
const uint8_t* FindEntry(const PayloadArchive& archive, int32_t index) {
  if (index < 0 || !archive.base || archive.size < 4) return nullptr;
  int64_t position = Field(archive.base, 0);
  if (position < 0) return nullptr;
  for (int32_t i = 0;; ++i) {
    if (position + kEntryHeaderBytes > archive.size) return nullptr;
    const uint8_t* header = archive.base + position;
    const int32_t entrySize = Field(header, kEntrySizeField);
    if (entrySize == 0) return nullptr;
    if (i == index) return header;
    if (entrySize < kEntryHeaderBytes) return nullptr;
    position += entrySize;
  }
}

void CopyText(char* out, int32_t outSize, const uint8_t* text, int32_t length, bool complemented) {
  if (!out || outSize < 1) return;
  const int32_t count = length < outSize - 1 ? length : outSize - 1;
  const uint8_t flip = complemented ? 0xFF : 0x00;
  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<char>(text[i] ^ flip);
  out[count] = 0;
}

void DeliverData(const ArchiveEntry& entry, uint8_t* data, int32_t capacity) {
  if (capacity < entry.decodedSize || entry.mode > kHighestMode) return;
  if (entry.mode & kModeLzma2) {
    DecodeLzma2Data(entry.stored, entry.storedLength, data, entry.decodedSize);
    return;
  }
  if (entry.mode & kModeCompressedData) {
    DecodeBlock(entry.stored, entry.storedLength, data, entry.decodedSize);
    return;
  }
  const int32_t count = capacity < entry.storedLength ? capacity : entry.storedLength;
  const uint8_t flip = (entry.mode & kModeComplementedTexts) ? 0xFF : 0x00;
  for (int32_t i = 0; i < count; ++i) data[i] = entry.stored[i] ^ flip;
  data[count] = 0;
}

}  // namespace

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

EntryState PayloadArchive::InspectEntry(int32_t index, ArchiveEntry* entry) const {
  const uint8_t* header = FindEntry(*this, index);
  if (!header) return EntryState::kNone;
  // A well-formed entry lies wholly inside the archive, with lengths that are not negative and that fit
  // inside it.
  const int32_t offset = static_cast<int32_t>(header - base);
  const int32_t entrySize = Field(header, kEntrySizeField);
  const int32_t nameLength = Field(header, kNameLengthField);
  const int32_t infoLength = Field(header, kInfoLengthField);
  const int32_t decodedSize = Field(header, kDecodedSizeField);
  if (entrySize < kEntryHeaderBytes || int64_t{offset} + entrySize > size || nameLength < 0 || infoLength < 0 ||
      decodedSize < 0 || int64_t{kEntryHeaderBytes} + nameLength + infoLength > entrySize)
    return EntryState::kMalformed;

  const uint8_t* name = header + kEntryHeaderBytes;
  const uint32_t mode = ReadLittle32(header + kModeField);
  const uint32_t checkword = ReadLittle32(header + kCheckwordField);
  *entry = {offset,
            entrySize,
            checkword,
            mode,
            nameLength,
            infoLength,
            decodedSize,
            name,
            name + nameLength,
            name + nameLength + infoLength,
            entrySize - kEntryHeaderBytes - nameLength - infoLength,
            EntryCheckword(entrySize, mode, nameLength, infoLength, name) == checkword};
  return EntryState::kPresent;
}

int PayloadArchive::ReadEntry(int32_t index, char* name, int32_t nameSize, char* info, int32_t infoSize,
                              uint8_t* data, int32_t* dataSize) const {
  ArchiveEntry entry;
  if (InspectEntry(index, &entry) != EntryState::kPresent) return 0;
  if (!entry.intact) {
    ReportToSinks(kReportArchive, "Checkword erreur");
    return 0;
  }
  const bool complemented = entry.mode & kModeComplementedTexts;
  CopyText(name, nameSize, entry.name, entry.nameLength, complemented);
  CopyText(info, infoSize, entry.info, entry.infoLength, complemented);
  if (dataSize) {
    if (data) DeliverData(entry, data, *dataSize);
    *dataSize = entry.decodedSize;
  }
  return 1;
}
