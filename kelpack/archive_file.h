// An archive written to a pending file as it is coded, so that a product larger than kelpack's memory can
// be packed; and read back in pieces, to go into a launcher.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "encoder/archive_sink.h"
#include "support/pending_file.h"
#include "support/sha256.h"

// Sums the SHA-256 of each block of blockSize bytes as they pass, for a payload that goes after a
// launcher's image: the digests cost no second reading of the archive, but for the blocks written again.
class ArchiveFileSink : public ArchiveSink {
 public:
  ArchiveFileSink(PendingFile& file, uint32_t blockSize) : file_(file), blockSize_(blockSize) {}

  void Write(std::span<const uint8_t> bytes) override;
  void Rewrite(uint64_t offset, std::span<const uint8_t> bytes) override;

  // The digests of the blocks of everything written, as it now stands (blocks written again read back).
  std::vector<uint8_t> BlockDigests();

 private:
  PendingFile& file_;
  uint32_t blockSize_;
  Sha256 block_;  // of the block being written
  uint64_t size_ = 0;
  std::vector<uint8_t> digests_;  // of the whole blocks so far
  uint64_t firstRewritten_ = UINT64_MAX;  // the blocks from the first to the last written again
  uint64_t lastRewritten_ = 0;
};

// `size` bytes of the file from `offset`. KelpackError when the file holds fewer.
std::vector<uint8_t> ReadBack(PendingFile& file, uint64_t offset, size_t size);
