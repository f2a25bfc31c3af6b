#include "archive/lzma2_run.h"

#include "archive/archive_format.h"
#include "archive/compress_error.h"

uint64_t RunSize(const PayloadArchive& archive, const ArchiveEntry& first, int32_t firstIndex) {
  uint64_t size = static_cast<uint64_t>(first.decodedSize);
  EntryWalk walk(archive, first, firstIndex);
  ArchiveEntry entry;
  while (walk.Next(&entry) == EntryState::kPresent && KindOf(entry.mode) == DataKind::kRunContinued)
    size += static_cast<uint64_t>(entry.decodedSize);
  return size;
}

RunDecoder::~RunDecoder() { Release(); }

void RunDecoder::Release() {
  if (window_.handle) GiveBackLocalBlock(window_.handle);
  window_ = {nullptr, nullptr};
}

uint64_t RunDecoder::WindowSize(uint32_t dictionarySize, uint64_t runSize) {
  // The dictionary twice and a chunk: a slide then moves at most one dictionary's worth of bytes for each
  // dictionary's worth decoded.
  const uint64_t sliding = uint64_t{dictionarySize} + Lzma2Stream::SlidingWindowSize(dictionarySize);
  return runSize < sliding ? runSize : sliding;
}

int32_t RunDecoder::Fail(int32_t error) {
  broken_ = true;
  entryBytes_ = nullptr;
  return error;
}

int32_t RunDecoder::Begin(const uint8_t** next, const uint8_t* end, uint64_t runSize) {
  Release();
  going_ = true;
  broken_ = false;
  if (end - *next < kLzma2HeaderBytes) return CT_ERR_LZMA2_HEADER_CUT;
  const uint8_t filter = (*next)[0], dictionaryByte = (*next)[1];
  if (filter != kLzma2FilterNone) return CT_ERR_RUN_FILTER;
  if (dictionaryByte > kLzma2HighestDictionaryByte) return CT_ERR_LZMA2_DICTIONARY;
  *next += kLzma2HeaderBytes;
  const uint32_t dictionarySize = Lzma2DictionarySize(dictionaryByte);
  const uint64_t size = WindowSize(dictionarySize, runSize);
  // At least the block's smallest, so that a run of empty entries has a window too.
  if (size > INT32_MAX) return CT_ERR_RUN_NO_MEMORY;
  window_ = TakeLocalBlock(size > 256 ? static_cast<int32_t>(size) : 256, false);
  if (!window_.handle) return CT_ERR_RUN_NO_MEMORY;
  stream_.Start(window_.data, static_cast<size_t>(size), dictionarySize, size < runSize);
  return CT_OK;
}

int32_t RunDecoder::Decode(const ArchiveEntry& entry, bool last, uint64_t runSize, ChunkSink* sink) {
  entryBytes_ = nullptr;
  const uint8_t* next = entry.stored;
  const uint8_t* const end = entry.stored + entry.storedLength;
  if (KindOf(entry.mode) == DataKind::kRunStart) {
    if (const int32_t error = Begin(&next, end, runSize)) return Fail(error);
  } else if (!going_) {
    return CT_ERR_RUN_NOT_STARTED;
  }
  if (broken_) return CT_ERR_RUN_BROKEN;
  if (last) going_ = false;
  if (entry.decodedSize < 0) return Fail(CT_ERR_LZMA2_BAD_SIZE);
  const size_t size = static_cast<size_t>(entry.decodedSize);
  int32_t error = stream_.Read(&next, end, size, last, sink);
  if (error == CT_OK && !last && next != end) error = CT_ERR_RUN_ENTRY_LONG;
  if (error) return Fail(error);
  // The window's bytes up to the position are the latest output, in order: the entry's are the last ones.
  if (size <= stream_.Position()) entryBytes_ = window_.data + stream_.Position() - size;
  return CT_OK;
}
