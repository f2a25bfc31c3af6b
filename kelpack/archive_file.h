// An archive written to a pending file as it is coded, so that a product larger than kelpack's memory can
// be packed; and read back in pieces, to go into a launcher.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "encoder/archive_sink.h"
#include "support/pending_file.h"

class ArchiveFileSink : public ArchiveSink {
 public:
  explicit ArchiveFileSink(PendingFile& file) : file_(file) {}

  void Write(std::span<const uint8_t> bytes) override;
  void Rewrite(uint64_t offset, std::span<const uint8_t> bytes) override;

 private:
  PendingFile& file_;
};

// `size` bytes of the file from `offset`. KelpackError when the file holds fewer.
std::vector<uint8_t> ReadBack(PendingFile& file, uint64_t offset, size_t size);
