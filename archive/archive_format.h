// The layout of the payload archive, shared by the reader and the writer. All integers are 32-bit
// little-endian. The archive starts with the signed offset of its first entry; entries follow one after
// the other, each a 24-byte header, the name, the info text and the stored data.
#pragma once

#include <cstdint>

constexpr int32_t kEntryHeaderBytes = 24;

// Offsets of the entry header's fields.
constexpr int kEntrySizeField = 0;      // signed, the whole entry; 0 ends the archive
constexpr int kCheckwordField = 4;      // unsigned, EntryCheckword of the entry
constexpr int kModeField = 8;           // storage mode
constexpr int kNameLengthField = 12;    // signed
constexpr int kInfoLengthField = 16;    // signed
constexpr int kDecodedSizeField = 20;   // signed, the data's length once decoded

// Storage mode bits: the name and info text are stored complemented; the data is one compressed block;
// the data is an LZMA2 stream of its own (modes 4 and 5: bit 0x2 is never set with it).
constexpr uint32_t kModeComplementedTexts = 0x1;
constexpr uint32_t kModeCompressedData = 0x2;
constexpr uint32_t kModeLzma2 = 0x4;
constexpr uint32_t kHighestMode = 5;  // the highest mode of an entry whose data stands alone

// Runs: consecutive entries whose data together is one LZMA2 stream. Both data bits (modes 6 and 7)
// start a run, with the fourth bit (modes 14 and 15) an entry continues the run of the entry before it.
constexpr uint32_t kModeRun = 0x6;
constexpr uint32_t kModeRunContinues = 0x8;
constexpr uint32_t kHighestRunMode = 15;

// Trees: the payload's files in folders, with names of any script. The archive's first entry is the tree's
// index (mode 20: its data stored as in mode 4), which names every folder and file (see TreeIndex); the
// entries after it (mode 22, then 30) are one run whose data is the files' bytes one after the other, cut
// into entries wherever the writer likes, not at the files' ends. Their names and info texts are empty.
constexpr uint32_t kModeTree = 0x10;
constexpr uint32_t kModeTreeIndex = kModeTree | kModeLzma2;
constexpr uint32_t kModeTreeData = kModeTree | kModeRun;
constexpr uint32_t kModeTreeDataContinues = kModeTreeData | kModeRunContinues;

// What an entry's stored data is, by its mode: a tree's entries are stored as an entry of its own in mode 4
// and as a run. Modes 8 to 13, 16 to 19, 21, 23 to 29 and above 30 make the data undeliverable.
enum class DataKind : uint8_t { kPlain, kBlock, kLzma2, kRunStart, kRunContinued, kUnknown };
constexpr DataKind KindOf(uint32_t mode) {
  if (mode == kModeTreeIndex) return DataKind::kLzma2;
  if (mode == kModeTreeData) return DataKind::kRunStart;
  if (mode == kModeTreeDataContinues) return DataKind::kRunContinued;
  switch (mode & ~kModeComplementedTexts) {
    case 0: return DataKind::kPlain;
    case kModeCompressedData: return DataKind::kBlock;
    case kModeLzma2: return DataKind::kLzma2;
    case kModeRun: return DataKind::kRunStart;
    case kModeRun | kModeRunContinues: return DataKind::kRunContinued;
    default: return DataKind::kUnknown;
  }
}
constexpr bool IsRunMember(uint32_t mode) {
  return KindOf(mode) == DataKind::kRunStart || KindOf(mode) == DataKind::kRunContinued;
}

// The stored data of a mode 4 or 5 entry: the filter byte, the dictionary byte (LZMA2's dictionary size in
// the xz format's property encoding), then a raw LZMA2 stream ending with its end marker, which decodes
// to exactly decodedSize bytes. A run's first entry starts with the same two bytes (its filter byte is
// always kLzma2FilterNone), then each entry of the run holds whole chunks of the run's stream, which
// decode to exactly its decodedSize bytes; the last entry's end with the end marker.
constexpr int32_t kLzma2HeaderBytes = 2;
constexpr uint8_t kLzma2FilterNone = 0;
constexpr uint8_t kLzma2FilterX86 = 1;  // the x86 branch-call-jump filter, start offset 0
constexpr uint8_t kLzma2HighestDictionaryByte = 40;

inline uint32_t ReadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Where the launcher's payload puts its first entry; the bytes before it are zero.
constexpr int32_t kPayloadFirstEntry = 272;
