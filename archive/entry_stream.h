// A payload's entries in order, read one after the other: from a mapped archive, or from a stream of the
// archive's bytes that is read once, front to back, without the archive ever being whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive_format.h"
#include "archive/local_heap.h"
#include "archive/payload_archive.h"

// The mode NextMode gives when no entry follows.
constexpr uint32_t kNoEntryMode = 0xFFFFFFFF;

// The entries in order, each as InspectEntry gives it.
class EntrySource {
 public:
  // The next entry: kPresent with *entry filled (its bytes valid until the next call), kMalformed, or
  // kNone at the end, and ever after.
  virtual EntryState Next(ArchiveEntry* entry) = 0;
  // The mode of the entry Next gives next, from its header alone; kNoEntryMode when none follows.
  virtual uint32_t NextMode() = 0;

 protected:
  ~EntrySource() = default;
};

// The archive's bytes in order.
class ByteSource {
 public:
  // Up to `size` of the next bytes into `bytes`: how many it gave, fewer only at the end of the bytes or
  // at a fault of the source's own, which the source keeps for its owner to tell.
  virtual size_t Read(uint8_t* bytes, size_t size) = 0;

 protected:
  ~ByteSource() = default;
};

// The largest entry a stream takes, its header included: twice what kelpack writes (an entry each 16 MiB
// of the run, a little more when the data does not compress), so that the memory a stream takes is
// bounded whatever the bytes claim. A larger entry is malformed.
constexpr int32_t kStreamEntryMax = int32_t{32} << 20;

// The entries of an archive read from its bytes in order: the first word, the bytes up to the first
// entry, then each entry whole (header, name, info and stored data) into one buffer, reused and grown to
// the largest entry, and checked as a walk over the mapped archive checks it (layout and checkword).
// Each ArchiveEntry given has offset -1: it has no place in a mapped archive. An entry cut by the end of
// the bytes, or larger than kStreamEntryMax, is malformed, and ends the stream.
class EntryStream : public EntrySource {
 public:
  explicit EntryStream(ByteSource& bytes) : bytes_(bytes) {}
  EntryStream(const EntryStream&) = delete;
  EntryStream& operator=(const EntryStream&) = delete;
  ~EntryStream();

  EntryState Next(ArchiveEntry* entry) override;
  uint32_t NextMode() override;
  // The bytes read so far.
  uint64_t Position() const { return position_; }

 private:
  enum class Header : uint8_t { kUnread, kRead, kNone, kCut };

  bool Fill(uint8_t* bytes, size_t size);
  bool Skip(uint64_t size);
  void ReadHeader();

  ByteSource& bytes_;
  uint64_t position_ = 0;
  bool started_ = false;
  Header state_ = Header::kUnread;
  uint8_t header_[kEntryHeaderBytes];  // read before it is looked at
  LocalBlock buffer_{nullptr, nullptr};
  int32_t capacity_ = 0;
};
