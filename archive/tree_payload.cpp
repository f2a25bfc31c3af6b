#include "archive/tree_payload.h"

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/lzma2_decoder.h"

namespace {

// The place of an empty file's bytes.
constexpr uint8_t kNoBytes[1] = {0};

// Cuts the run's bytes into the files, in the index's order, and tells the visitor of the inline and empty
// files between them as they come.
class FileSplitter : public ChunkSink {
 public:
  FileSplitter(const TreeIndex& index, TreeFileVisitor& visitor, const RunDecoder& run)
      : files_(index), visitor_(visitor), run_(run) {}

  // Tells of the files up to the next one whose bytes are in the run; false when the visitor stopped.
  bool Advance() {
    while (files_.Next(&file_)) {
      if (!visitor_.Begin(file_)) return false;
      if (file_.inlineData || file_.size == 0) {
        const uint8_t* bytes = file_.inlineData ? file_.inlineData : kNoBytes;
        if (file_.size > 0 && !visitor_.Take(bytes, static_cast<size_t>(file_.size))) return false;
        if (!visitor_.End(file_, bytes)) return false;
        continue;
      }
      left_ = file_.size;
      return true;
    }
    left_ = 0;
    return true;
  }

  bool Take(const uint8_t* bytes, size_t size) override {
    while (size > 0) {
      if (left_ == 0) {
        beyond_ = true;
        return false;
      }
      const size_t piece = size < left_ ? size : static_cast<size_t>(left_);
      if (!visitor_.Take(bytes, piece)) return false;
      bytes += piece;
      size -= piece;
      left_ -= piece;
      if (left_ > 0) continue;
      // The window's bytes before these are the latest output, in order.
      const bool inWindow = static_cast<uint64_t>(bytes - run_.Window()) >= file_.size;
      if (!visitor_.End(file_, inWindow ? bytes - file_.size : nullptr)) return false;
      if (!Advance()) return false;
    }
    return true;
  }

  bool Beyond() const { return beyond_; }
  bool Whole() const { return left_ == 0; }

 private:
  TreeIndex::Files files_;
  TreeFileVisitor& visitor_;
  const RunDecoder& run_;
  TreeFile file_{};
  uint64_t left_ = 0;
  bool beyond_ = false;
};

}  // namespace

bool IsTreeArchive(const PayloadArchive& archive) {
  ArchiveEntry entry;
  EntryWalk walk(archive);
  return walk.Next(&entry) == EntryState::kPresent && entry.mode == kModeTreeIndex;
}

TreePayload::~TreePayload() { Release(); }

void TreePayload::Release() {
  index_.Clear();
  if (indexBlock_.handle) GiveBackLocalBlock(indexBlock_.handle);
  indexBlock_ = {nullptr, nullptr};
  runEntries_ = 0;
}

int32_t TreePayload::Open(const PayloadArchive& archive) {
  Release();
  archive_ = archive;
  EntryWalk walk(archive);
  const EntryState state = walk.Next(&first_);
  if (state == EntryState::kNone || (state == EntryState::kPresent && first_.mode != kModeTreeIndex))
    return CT_ERR_TREE_VERSION;
  if (state != EntryState::kPresent || !first_.intact) return CT_ERR_TREE_ENTRY_DAMAGED;
  const int32_t size = first_.decodedSize;
  indexBlock_ = TakeLocalBlock(size > 0 ? size : 1, false);
  if (!indexBlock_.handle) return CT_ERR_TREE_NO_MEMORY;
  if (const int32_t error = DecodeLzma2Quietly(first_.stored, first_.storedLength, indexBlock_.data, size)) return error;
  if (const int32_t error = index_.Read(indexBlock_.data, static_cast<size_t>(size))) return error;

  // The run: an entry of mode 22, then those of mode 30; the index's files fill it exactly. Their
  // checkwords are for the reading to check, which can tell the file they hold.
  uint64_t runBytes = 0;
  ArchiveEntry entry;
  for (EntryState next; (next = walk.Next(&entry)) != EntryState::kNone; ++runEntries_) {
    if (next == EntryState::kPresent && entry.mode != (runEntries_ == 0 ? kModeTreeData : kModeTreeDataContinues)) break;
    if (next != EntryState::kPresent) return CT_ERR_TREE_ENTRY_DAMAGED;
    runBytes += static_cast<uint64_t>(entry.decodedSize);
  }
  return runBytes == index_.RunBytes() ? CT_OK : CT_ERR_TREE_DATA;
}

int32_t TreePayload::ReadFiles(TreeFileVisitor& visitor) const {
  RunDecoder run;
  FileSplitter splitter(index_, visitor, run);
  if (!splitter.Advance()) return CT_STOPPED;
  EntryWalk walk(archive_, first_, 0);
  ArchiveEntry entry;
  for (int32_t k = 0; k < runEntries_; ++k) {
    if (walk.Next(&entry) != EntryState::kPresent || !entry.intact) return CT_ERR_TREE_ENTRY_DAMAGED;
    const int32_t error = run.Decode(entry, k == runEntries_ - 1, index_.RunBytes(), &splitter);
    if (splitter.Beyond()) return CT_ERR_TREE_DATA;
    if (error != CT_OK) return error;
  }
  return splitter.Whole() ? CT_OK : CT_ERR_TREE_DATA;
}
