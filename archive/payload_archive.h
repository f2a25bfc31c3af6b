// The payload archive: a read-only view of the archive bytes, read in place, entry by entry.
#pragma once

#include <cstdint>

// The checkword of one entry: NOT of (the weighted sum of the bytes after the header, weights 1 to 16
// repeating from the first byte of the name, plus entrySize, mode, nameLength and infoLength), all
// wrapping at 32 bits. The stored bytes count as stored, never decoded. `afterHeader` holds the
// entrySize - 24 bytes that follow the header (none when entrySize is 24 or less).
uint32_t EntryCheckword(int32_t entrySize, uint32_t mode, int32_t nameLength, int32_t infoLength,
                        const uint8_t* afterHeader);

struct PayloadArchive {
  const uint8_t* base = nullptr;
  int32_t size = 0;

  // Reads entry `index` (0 for the first), walking from the first entry. Returns 1 when the entry
  // exists, is well formed and its checkword holds; then `name` and `info` (optional, with their sizes)
  // receive the texts cut to size - 1 characters and terminated, and when `dataSize` is given it
  // receives the entry's decodedSize, after the data has been delivered into `data` (optional) if its
  // capacity, *dataSize on input, is at least decodedSize. Plain data (modes 0 and 1) is followed by a
  // zero byte, so `data` must hold capacity + 1 bytes. Returns 0 past the last entry, for a malformed
  // entry, and for a checkword mismatch (reported as "Checkword erreur" under code 69); nothing is
  // written then.
  int ReadEntry(int32_t index, char* name, int32_t nameSize, char* info, int32_t infoSize, uint8_t* data,
                int32_t* dataSize) const;
};
