/*
 * Lays archives onto an ArchiveSink: MemoryArchiveSink grows a vector, and ArchiveStreamWriter
 * writes the head, appends entries and keeps in size_ where the next one goes. Replace and
 * ReplaceData write over an entry already put out, through Rewrite, once it is checked to lie past
 * the head and within size_.
 */
#include "encoder/archive_sink.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "archive/archive_format.h"
#include "encoder/archive_writer.h"


void MemoryArchiveSink::Rewrite(uint64_t offset, std::span<const uint8_t> bytes) {
  // The offset is checked before the subtraction, so it cannot wrap: of 100 bytes held, 10 at
  // offset 90 fit and 11 throw.
  if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset)
    throw std::out_of_range("a rewrite past what the archive holds");
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<ptrdiff_t>(offset));
}

ArchiveStreamWriter::ArchiveStreamWriter(ArchiveSink& sink) : sink_(sink), size_(kPayloadFirstEntry) {
  std::vector<uint8_t> head(kPayloadFirstEntry, 0);
  // Only the offset's two low bytes are set, the rest of the head staying zero; the tests read 272
  // there, then zeros.
  head[0] = static_cast<uint8_t>(kPayloadFirstEntry);
  head[1] = static_cast<uint8_t>(kPayloadFirstEntry >> 8);
  sink_.Write(head);
}

void ArchiveStreamWriter::Add(std::span<const uint8_t> entry) {
  sink_.Write(entry);
  size_ += entry.size();
}

void ArchiveStreamWriter::AddData(uint32_t mode, std::span<const uint8_t> stored, size_t decodedSize) {
  const std::vector<uint8_t> header = EntryHeader(mode, 0, 0, stored, decodedSize);
  sink_.Write(header);
  sink_.Write(stored);
  size_ += header.size() + stored.size();
}

void ArchiveStreamWriter::ReplaceData(uint64_t offset, uint32_t mode, std::span<const uint8_t> stored,
                                      size_t decodedSize) {
  const std::vector<uint8_t> header = EntryHeader(mode, 0, 0, stored, decodedSize);
  // The header is built before the check because its size counts in it; a rewrite never changes
  // size_.
  if (offset < kPayloadFirstEntry || offset > size_ || header.size() + stored.size() > size_ - offset)
    throw std::out_of_range("an entry replaced past what the archive holds");
  sink_.Rewrite(offset, header);
  sink_.Rewrite(offset + header.size(), stored);
}

void ArchiveStreamWriter::Replace(uint64_t offset, std::span<const uint8_t> entry) {
  if (offset < kPayloadFirstEntry || offset > size_ || entry.size() > size_ - offset)
    throw std::out_of_range("an entry replaced past what the archive holds");
  sink_.Rewrite(offset, entry);
}
