// The payload archive: a read-only view of the archive bytes, read in place, entry by entry.
#pragma once

#include <cstdint>

// The checkword of one entry: NOT of (the weighted sum of the bytes after the header, weights 1 to 16
// repeating from the first byte of the name, plus entrySize, mode, nameLength and infoLength), all
// wrapping at 32 bits. The stored bytes count as stored, never decoded. `afterHeader` holds the
// entrySize - 24 bytes that follow the header (none when entrySize is 24 or less).
uint32_t EntryCheckword(int32_t entrySize, uint32_t mode, int32_t nameLength, int32_t infoLength,
                        const uint8_t* afterHeader);

// One entry as it lies in the archive: its header's fields and where its three byte strings are.
struct ArchiveEntry {
  int32_t offset;  // of the header, from the start of the archive
  int32_t entrySize;
  uint32_t checkword;
  uint32_t mode;
  int32_t nameLength;
  int32_t infoLength;
  int32_t decodedSize;
  const uint8_t* name;
  const uint8_t* info;
  const uint8_t* stored;
  int32_t storedLength;
  bool intact;  // the checkword holds
};

// Whether a 24-byte entry header keeps the layout: an entrySize from the header's own 24 bytes to `room`,
// the bytes there are for it, and lengths that are not negative and fit inside it.
bool HeaderFits(const uint8_t* header, int64_t room);

// The entry such a header describes, its bytes after the header at `body`, its checkword checked; `offset`
// is where the header lies, or -1 for an entry read in order rather than found in place.
ArchiveEntry EntryFrom(const uint8_t* header, const uint8_t* body, int32_t offset);

enum class EntryState {
  kNone,       // past the end of the archive: no header at this index
  kMalformed,  // a header whose sizes break the layout; no byte outside the archive was read
  kPresent,    // well formed, intact or not
};

struct PayloadArchive {
  const uint8_t* base = nullptr;
  int32_t size = 0;

  // Finds entry `index` and checks it, writing and reporting nothing: for tools that show a damaged
  // entry instead of stopping at it. *entry is filled for kPresent only.
  EntryState InspectEntry(int32_t index, ArchiveEntry* entry) const;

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
  // The same for an entry that a walk found (kPresent) at `index`, without walking to it again.
  int ReadFound(const ArchiveEntry& entry, int32_t index, char* name, int32_t nameSize, char* info, int32_t infoSize,
                uint8_t* data, int32_t* dataSize) const;
};

// The entries in order, each found from the one before it: a whole walk takes as many steps as there
// are entries, where InspectEntry and ReadEntry walk from the first entry at each call.
class EntryWalk {
 public:
  explicit EntryWalk(const PayloadArchive& archive);
  // Goes on from an entry that a walk found: the next entry is the one after it.
  EntryWalk(const PayloadArchive& archive, const ArchiveEntry& from, int32_t fromIndex);

  // The next entry, as InspectEntry gives it for the next index; kNone at the end of the archive, and
  // ever after.
  EntryState Next(ArchiveEntry* entry);
  // The index of the entry Next gave last.
  int32_t Index() const { return index_; }
  // Whether the entry after the one Next gave last continues a run: well formed, intact and of a mode
  // that continues one. An entry followed by a damaged one is the last of its run.
  bool NextContinuesRun() const;

 private:
  PayloadArchive archive_;
  int64_t position_ = -1;  // of the next header; -1 once the walk has ended
  int32_t index_ = -1;
};
