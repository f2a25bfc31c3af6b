// An archive's bytes read front to back by the commands that look into a tree: from memory, or from files
// (an archive alone, or a launcher and the volumes beside it), so that no reading holds more than a block
// whatever the archive's size. A payload kept after a launcher's image is handed on a block at a time, each
// only once its SHA-256 is the one the launcher's image holds, as the launcher itself reads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/entry_stream.h"

class PayloadReader : public ByteSource {
 public:
  virtual ~PayloadReader() = default;
  // Why the bytes ended before the archive's end, as a sentence naming the file; empty while they come whole.
  const std::string& Fault() const { return fault_; }

 protected:
  std::string fault_;
};

class MemoryPayloadReader final : public PayloadReader {
 public:
  explicit MemoryPayloadReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* bytes, size_t size) override;

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// A stretch of one file that holds a part of the archive.
struct PayloadPiece {
  std::filesystem::path path;
  uint64_t offset = 0;
  uint64_t size = 0;
  std::string role;  // what the file is, for messages: "its payload after the image", "volume 2"
};

// The pieces one after the other. With digests (kTailDigestSize bytes for each `blockSize` bytes of each
// piece, piece after piece), a block is read whole and checked before any byte of it is given.
class FilePayloadReader final : public PayloadReader {
 public:
  FilePayloadReader(std::vector<PayloadPiece> pieces, uint32_t blockSize, std::vector<uint8_t> digests);
  size_t Read(uint8_t* bytes, size_t size) override;

 private:
  bool Refill();
  bool Fail(std::string why);

  std::vector<PayloadPiece> pieces_;
  std::vector<uint8_t> digests_;
  size_t piece_ = 0;
  uint64_t done_ = 0;  // of the current piece
  uint64_t block_ = 0;  // the digest of the next block
  std::ifstream file_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0;
  size_t end_ = 0;
  bool failed_ = false;
};

// Where an archive's bytes come from: read afresh from their start for each pass a command makes.
class PayloadBytes {
 public:
  virtual std::unique_ptr<PayloadReader> Read() const = 0;

 protected:
  ~PayloadBytes() = default;
};
