// A run's entries decoded one after the other: one LZMA2 stream whose dictionary, LZMA state and chunk
// rules go on from each entry to the next, decoded into a window of twice the dictionary's size (or of
// the run's whole output, when that is less), so that the memory a run takes is bounded by its
// dictionary, whatever its entries hold. Each entry's chunks decode to exactly its own bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/local_heap.h"
#include "archive/lzma2_stream.h"
#include "archive/payload_archive.h"

// The decoded bytes of the run whose first entry a walk found at firstIndex: its entries' sizes.
uint64_t RunSize(const PayloadArchive& archive, const ArchiveEntry& first, int32_t firstIndex);

// An object for the stack or the heap: the model takes 28 KiB of it.
class RunDecoder {
 public:
  RunDecoder() = default;
  RunDecoder(const RunDecoder&) = delete;
  RunDecoder& operator=(const RunDecoder&) = delete;
  ~RunDecoder();

  // The window a run of that dictionary and output takes.
  static uint64_t WindowSize(uint32_t dictionarySize, uint64_t runSize);

  // Decodes the next entry of a run: a first entry (DataKind::kRunStart, whose stored data starts with
  // the filter byte, 0, and the dictionary byte), given runSize, the decoded bytes of all the run's
  // entries, which size the window; or an entry that continues the run. `last` when no entry continues
  // the run after this one: its chunks end with the end marker. Each chunk's bytes go to the sink
  // (optional) as they are decoded. Returns 0, or the CompressErrorCode of the malformed data; once an
  // entry has failed, every entry that continues its run gives CT_ERR_RUN_BROKEN, since the stream
  // cannot be taken up again after it.
  int32_t Decode(const ArchiveEntry& entry, bool last, uint64_t runSize, ChunkSink* sink);

  // An entry of the run could not be read (its checkword fails): the entries after it cannot be decoded.
  void Break() {
    going_ = true;
    broken_ = true;
    entryBytes_ = nullptr;
  }

  // The window's first byte: the bytes from there to the last one handed to a sink are the latest output,
  // in order.
  const uint8_t* Window() const { return window_.data; }

  // The bytes of the entry last decoded whole, when the window still holds all of them (always for an
  // entry no larger than the dictionary); else null.
  const uint8_t* EntryBytes() const { return entryBytes_; }

 private:
  int32_t Begin(const uint8_t** next, const uint8_t* end, uint64_t runSize);
  int32_t Fail(int32_t error);
  void Release();

  LocalBlock window_{nullptr, nullptr};
  bool going_ = false;  // a run is going on: its next entry may continue it
  bool broken_ = false;
  const uint8_t* entryBytes_ = nullptr;
  Lzma2Stream stream_;
};
