// Test fixtures assembled byte by byte: archive entries with their checkwords, archives, blocks and
// prefix-coded bit strings. The checkword here is a plain byte loop of its own, so the reader's faster
// loop is checked against it rather than against itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace testing_archive {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text);

struct TestEntry {
  std::string name;
  std::string info;
  Bytes stored;            // the data exactly as stored (complemented or compressed already)
  uint32_t mode = 0;
  int32_t decodedSize = 0;
  bool storeTextsAsIs = false;  // false: the texts are complemented when bit 0 of mode is set
  std::optional<int32_t> entrySize;   // overrides, for malformed entries
  std::optional<int32_t> nameLength;
  std::optional<int32_t> infoLength;
  std::optional<uint32_t> checkword;
};

// An entry in mode 0 or 1 whose data is `data` (complemented for mode 1), decodedSize its length.
TestEntry PlainEntry(const std::string& name, const std::string& data, uint32_t mode = 0,
                     const std::string& info = "");

uint32_t ReferenceCheckword(int32_t entrySize, uint32_t mode, int32_t nameLength, int32_t infoLength,
                            const uint8_t* afterHeader, int32_t afterHeaderLength);

Bytes EntryBytes(const TestEntry& entry);

// The archive: the offset of the first entry, zero bytes up to it, the entries one after the other.
Bytes ArchiveBytes(const std::vector<TestEntry>& entries, int32_t firstEntry = 272);

// A block: the flag byte, the escapes that the flag names (run-length first), then the stage data.
Bytes BlockBytes(uint8_t flag, std::initializer_list<uint8_t> escapes, const Bytes& stageData);

// Bits written as '0' and '1' (blanks ignored), most significant first, the last byte filled with 0 bits.
Bytes BitBytes(const std::string& bits);

// A prefix-code stage input: header (w0, w1, w2, table) and coded data.
Bytes PrefixStage(int w0, int w1, int w2, const Bytes& table, const Bytes& coded);

// Encodes `symbols` with the given widths and table (most frequent byte first is not required), as a
// conforming writer would, including the trailing byte that keeps a last width-0 code from being lost.
Bytes EncodePrefixStage(int w0, int w1, int w2, const Bytes& table, const Bytes& symbols);

}  // namespace testing_archive
