// Where an archive goes as it is written: a file for kelpack, whose products may be larger than its memory,
// or memory for the tests. The archive is written front to back; only its first entries are written again
// at the end, when what they say (a run's dictionary) is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  // Appends bytes at the end.
  virtual void Write(std::span<const uint8_t> bytes) = 0;
  // Writes bytes over ones already written, from `offset` on.
  virtual void Rewrite(uint64_t offset, std::span<const uint8_t> bytes) = 0;
};

class MemoryArchiveSink : public ArchiveSink {
 public:
  explicit MemoryArchiveSink(size_t expected = 0) { bytes_.reserve(expected); }
  void Write(std::span<const uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void Rewrite(uint64_t offset, std::span<const uint8_t> bytes) override;

  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Lays out an archive on a sink: the offset of the first entry and zero bytes up to it, then each entry as
// it comes. Its positions are 64-bit: a tree's archive may pass 2 GiB and 4 GiB, each of its entries small
// (its run is cut into an entry every 16 MiB). A flat archive, whose launchers hold 32-bit offsets, is kept
// below 2 GiB by ArchiveOf.
class ArchiveStreamWriter {
 public:
  explicit ArchiveStreamWriter(ArchiveSink& sink);

  // Where the next entry goes.
  uint64_t Size() const { return size_; }

  void Add(std::span<const uint8_t> entry);
  // Writes `entry` over the one at `offset`, of the same size.
  void Replace(uint64_t offset, std::span<const uint8_t> entry);

  // An entry of stored data without a name or an info text (a tree's), its header made here and its data
  // written from where it lies: a segment of a run is never copied into an entry of its own.
  void AddData(uint32_t mode, std::span<const uint8_t> stored, size_t decodedSize);
  void ReplaceData(uint64_t offset, uint32_t mode, std::span<const uint8_t> stored, size_t decodedSize);

 private:
  ArchiveSink& sink_;
  uint64_t size_;
};
