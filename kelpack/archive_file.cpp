/*
 * Writes the archive straight to the pending file while hashing it block by block. Rewrite patches
 * bytes already written and only records which blocks it touched. BlockDigests finishes the open
 * last block on a copy and hashes the touched blocks again from the file. ReadBack serves both
 * that and the later reading of the archive into a launcher.
 */
#include "kelpack/archive_file.h"

#include <algorithm>

#include "support/file_io.h"

void ArchiveFileSink::Write(std::span<const uint8_t> bytes) {
  file_.stream().write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file_.Check();
  while (!bytes.empty()) {
    // The bytes the current block can still take: with blocks of 65536 and size_ 65530, 6 bytes
    // finish it and the rest begin the next.
    const uint64_t room = blockSize_ - size_ % blockSize_;
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(room, bytes.size()));
    block_.Add(bytes.data(), piece);
    bytes = bytes.subspan(piece);
    size_ += piece;
    // A piece short of the room leaves the block open; only a full block gets its digest appended.
    if (piece < room) break;
    digests_.resize(digests_.size() + Sha256::kSize);
    block_.Finish(digests_.data() + digests_.size() - Sha256::kSize);
  }
}

void ArchiveFileSink::Rewrite(uint64_t offset, std::span<const uint8_t> bytes) {
  std::fstream& stream = file_.stream();
  // The write position returns to the end so that the next Write appends.
  const std::streampos end = stream.tellp();
  stream.seekp(static_cast<std::streamoff>(offset));
  stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  stream.seekp(end);
  file_.Check();
  if (bytes.empty()) return;
  // Records the blocks touched: 10 bytes from 65533 in blocks of 65536 touch blocks 0 and 1.
  firstRewritten_ = std::min(firstRewritten_, offset / blockSize_);
  lastRewritten_ = std::max(lastRewritten_, (offset + bytes.size() - 1) / blockSize_);
}

std::vector<uint8_t> ArchiveFileSink::BlockDigests() {
  std::vector<uint8_t> digests = digests_;
  if (size_ % blockSize_ != 0) {
    // The open block is finished on a copy, so Write can go on adding to block_.
    Sha256 last = block_;
    digests.resize(digests.size() + Sha256::kSize);
    last.Finish(digests.data() + digests.size() - Sha256::kSize);
  }
  const uint64_t blocks = digests.size() / Sha256::kSize;
  // With no rewrite firstRewritten_ is UINT64_MAX and nothing is read; a block past the count is
  // skipped.
  for (uint64_t block = firstRewritten_; block <= lastRewritten_ && block < blocks; ++block) {
    const uint64_t from = block * blockSize_;
    const std::vector<uint8_t> bytes =
        ReadBack(file_, from, static_cast<size_t>(std::min<uint64_t>(blockSize_, size_ - from)));
    Sha256 sha;
    sha.Add(bytes.data(), bytes.size());
    sha.Finish(digests.data() + block * Sha256::kSize);
  }
  return digests;
}

std::vector<uint8_t> ReadBack(PendingFile& file, uint64_t offset, size_t size) {
  std::fstream& stream = file.stream();
  // Flushed first, so bytes the stream still buffers are read back too.
  stream.flush();
  std::vector<uint8_t> bytes(size);
  stream.seekg(static_cast<std::streamoff>(offset));
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!stream) throw KelpackError("cannot read back " + PathText(file.path()) + ": it holds less than was written");
  return bytes;
}
