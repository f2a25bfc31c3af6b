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

// Storage mode bits: the name and info text are stored complemented; the data is one compressed block.
constexpr uint32_t kModeComplementedTexts = 0x1;
constexpr uint32_t kModeCompressedData = 0x2;
constexpr uint32_t kHighestMode = 3;  // a higher mode makes the data undeliverable

inline uint32_t ReadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Where the launcher's payload puts its first entry; the bytes before it are zero.
constexpr int32_t kPayloadFirstEntry = 272;
