#include "archive/tree_payload.h"

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/lzma2_decoder.h"

namespace {

// The place of an empty file's bytes.
constexpr uint8_t kNoBytes[1] = {0};

// Cuts the run's bytes into the files, in the index's order, and tells the visitor of the inline and empty
// files between them as they come. The file that takes the run's last byte ends only once the run has
// ended whole (Finish): a run that goes on, or does not end as it should, never has its last file ended.
class FileSplitter : public ChunkSink {
 public:
  FileSplitter(const TreeIndex& index, TreeFileVisitor& visitor, const RunDecoder& run)
      : files_(index), visitor_(visitor), run_(run), runLeft_(index.RunBytes()) {}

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
      runLeft_ -= piece;
      if (left_ > 0) continue;
      // The window's bytes before these are the latest output, in order; the run outputs none after its
      // last, so they stay there until Finish.
      const bool inWindow = static_cast<uint64_t>(bytes - run_.Window()) >= file_.size;
      whole_ = inWindow ? bytes - file_.size : nullptr;
      pending_ = runLeft_ == 0;
      if (pending_) continue;
      if (!visitor_.End(file_, whole_) || !Advance()) return false;
    }
    return true;
  }

  // Ends the run's last file, then tells of the files after it; false when the visitor stopped.
  bool Finish() {
    if (!pending_) return true;
    pending_ = false;
    return visitor_.End(file_, whole_) && Advance();
  }

  bool Beyond() const { return beyond_; }
  bool Whole() const { return left_ == 0; }

 private:
  TreeIndex::Files files_;
  TreeFileVisitor& visitor_;
  const RunDecoder& run_;
  TreeFile file_{};
  uint64_t left_ = 0;
  uint64_t runLeft_;
  const uint8_t* whole_ = nullptr;
  bool pending_ = false;  // the run's last file has all its bytes and waits for the run's end
  bool beyond_ = false;
};

// The run of a mapped archive, whose entries Open found already: their modes are known.
class WalkedRun : public EntrySource {
 public:
  WalkedRun(const PayloadArchive& archive, const ArchiveEntry& index, int32_t entries)
      : walk_(archive, index, 0), entries_(entries) {}
  EntryState Next(ArchiveEntry* entry) override {
    ++taken_;
    return walk_.Next(entry);
  }
  uint32_t NextMode() override {
    return taken_ >= entries_ ? kNoEntryMode : taken_ == 0 ? kModeTreeData : kModeTreeDataContinues;
  }

 private:
  EntryWalk walk_;
  int32_t entries_;
  int32_t taken_ = 0;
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
  stream_ = nullptr;
}

int32_t TreePayload::Open(const PayloadArchive& archive) {
  Release();
  archive_ = archive;
  EntryWalk walk(archive);
  if (const int32_t error = ReadIndex(walk.Next(&first_))) return error;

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

int32_t TreePayload::Open(EntryStream& stream) {
  Release();
  archive_ = {};
  stream_ = &stream;
  return ReadIndex(stream.Next(&first_));
}

// The index from the archive's first entry, which a walk or a stream found (`state`, first_).
int32_t TreePayload::ReadIndex(EntryState state) {
  if (state == EntryState::kNone || (state == EntryState::kPresent && first_.mode != kModeTreeIndex))
    return CT_ERR_TREE_VERSION;
  if (state != EntryState::kPresent || !first_.intact) return CT_ERR_TREE_ENTRY_DAMAGED;
  const int32_t size = first_.decodedSize;
  indexBlock_ = TakeLocalBlock(size > 0 ? size : 1, false);
  if (!indexBlock_.handle) return CT_ERR_TREE_NO_MEMORY;
  if (const int32_t error = DecodeLzma2Quietly(first_.stored, first_.storedLength, indexBlock_.data, size)) return error;
  return index_.Read(indexBlock_.data, static_cast<size_t>(size));
}

int32_t TreePayload::ReadFiles(TreeFileVisitor& visitor) const {
  if (stream_) return ReadRun(*stream_, visitor);
  WalkedRun run(archive_, first_, runEntries_);
  return ReadRun(run, visitor);
}

int32_t TreePayload::ReadRun(EntrySource& entries, TreeFileVisitor& visitor) const {
  RunDecoder run;
  FileSplitter splitter(index_, visitor, run);
  if (!splitter.Advance()) return CT_STOPPED;
  const uint64_t runBytes = index_.RunBytes();
  uint64_t decoded = 0;
  ArchiveEntry entry;
  for (uint32_t mode = kModeTreeData; entries.NextMode() == mode; mode = kModeTreeDataContinues) {
    if (entries.Next(&entry) != EntryState::kPresent || !entry.intact) return CT_ERR_TREE_ENTRY_DAMAGED;
    // Bytes beyond the files' are refused before they are decoded: the last file never ends early.
    decoded += static_cast<uint64_t>(entry.decodedSize);
    if (decoded > runBytes) return CT_ERR_TREE_DATA;
    const int32_t error = run.Decode(entry, entries.NextMode() != kModeTreeDataContinues, runBytes, &splitter);
    if (splitter.Beyond()) return CT_ERR_TREE_DATA;
    if (error != CT_OK) return error;
  }
  if (!splitter.Whole()) return CT_ERR_TREE_DATA;
  return splitter.Finish() ? CT_OK : CT_STOPPED;
}
