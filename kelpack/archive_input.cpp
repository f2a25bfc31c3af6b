/*
 * Opens the input kelpack reads: a bare payload archive, or a launcher carrying one, in memory or
 * as pieces of files. A file of at most INT32_MAX bytes is mapped. If it looks like an executable,
 * its image is copied up to where its headers and sections end, and OpenLauncher takes the payload
 * from a resource. When the image has a tail, OpenLauncher instead lists the launcher's tail and
 * each volume beside it as pieces. A larger file is read only in part. ReadHead reads the first
 * entry through Read, from the pieces with the tail's block digests, or from memory when there are
 * no pieces.
 */
#include "kelpack/archive_input.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "archive/archive_format.h"
#include "archive/tree_payload.h"
#include "image/launcher_image.h"
#include "image/pe_layout.h"
#include "kelpack/launcher_choices_text.h"
#include "support/code_page_1252.h"
#include "support/file_io.h"

namespace {

// A mode with kModeComplementedTexts stores each byte inverted; inverting it again gives the text.
std::string StoredText(const uint8_t* text, int32_t length, uint32_t mode) {
  std::string out(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  if (mode & kModeComplementedTexts)
    for (char& c : out) c = static_cast<char>(~c);
  return out;
}

}  // namespace

namespace {

// A file larger than this is not mapped: a payload archive's mapped offsets are 32-bit.
constexpr uint64_t kLargestMapped = INT32_MAX;

// The file's first `size` bytes; fails when it holds fewer.
std::vector<uint8_t> ReadPart(const std::filesystem::path& path, uint64_t size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!file || static_cast<uint64_t>(file.gcount()) != size) throw KelpackError("cannot read " + PathText(path));
  return bytes;
}

// Where a launcher's image ends in its file: what Windows maps, and all that its resources take. The
// headers are in its first bytes.
uint64_t ImageEnd(const std::vector<uint8_t>& head) {
  const pe::Layout layout = pe::ReadLayout(head);
  uint64_t end = layout.sizeOfHeaders;
  // The image ends at the furthest raw end of its sections, or at its headers when no section
  // reaches past them.
  for (const pe::Section& section : pe::ReadSections(head, layout)) end = std::max(end, section.RawEnd());
  return end;
}

// Only this much of a file is read for its headers; ImageEnd works from these bytes alone.
constexpr size_t kHeadersAtMost = 64 << 10;

}  // namespace

ArchiveInput::ArchiveInput(const std::filesystem::path& path) : path_(path), shown_(PathText(path)) {
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error) throw KelpackError("cannot read " + shown_ + ": " + error.message());
  if (size <= kLargestMapped) {
    file_.emplace(path);
    std::span<const uint8_t> bytes = file_->bytes();
    if (LooksLikeExecutable(bytes)) {
      const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + std::min(bytes.size(), kHeadersAtMost));
      std::vector<uint8_t> executable;
      try {
        // A section that claims to end past the file is cut at the file's end.
        const uint64_t end = std::min<uint64_t>(ImageEnd(head), bytes.size());
        executable.assign(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(end));
      } catch (const KelpackError& fault) {
        // The layout's own fault, prefixed with the file's name.
        throw KelpackError(shown_ + ": " + fault.what());
      }
      OpenLauncher(executable, size);
      return;
    }
    // Fewer than 4 bytes leave no room for the archive's first word.
    if (bytes.size() < 4) throw KelpackError(shown_ + " is too short to be a payload archive");
    view_ = {bytes.data(), static_cast<int32_t>(bytes.size())};
    tree_ = IsTreeArchive(view_);
    return;
  }
  const std::vector<uint8_t> head = ReadPart(path, kHeadersAtMost);
  if (LooksLikeExecutable(head)) {
    uint64_t end = 0;
    try {
      // The same end as for a mapped launcher, but only the image is read, not the payload after
      // it.
      end = std::min(ImageEnd(head), size);
    } catch (const KelpackError& fault) {
      throw KelpackError(shown_ + ": " + fault.what());
    }
    OpenLauncher(ReadPart(path, end), size);
    return;
  }
  // Only a tree's archive is written this large: its entries are read in order, never mapped.
  pieces_ = {{path, 0, size, "the archive"}};
  ReadHead();
}

void ArchiveInput::OpenLauncher(const std::vector<uint8_t>& executable, uint64_t fileSize) {
  std::optional<std::vector<uint8_t>> payload;
  try {
    payload = LauncherPayload(executable);
    tail_ = LauncherTail(executable);
    choices_ = LauncherChoicesOf(executable);
  } catch (const KelpackError& error) {
    throw KelpackError(shown_ + ": " + error.what());
  }
  launcher_ = true;
  // The stamped title is read only when the choices carry no title of their own.
  if (!choices_.title) stampTitle_ = StampTitle(executable);
  // Without a tail the payload is the resource's copy, kept in payload_ so that view_ points into
  // it.
  if (!tail_) {
    if (!payload) throw KelpackError(shown_ + " is an executable without a payload (no EXE_DATA or KEL_TAIL resource)");
    payload_ = std::move(*payload);
    if (payload_.size() < 4) throw KelpackError(shown_ + " is too short to be a payload archive");
    view_ = {payload_.data(), static_cast<int32_t>(payload_.size())};
    tree_ = IsTreeArchive(view_);
    return;
  }
  // Every volume is there and of its size before anything is read, as the launcher checks them.
  const uint64_t first = tail_->volumes[0].size;
  // Compared as a difference, so no sum of start and size can overflow: a start of 1000 and a
  // first volume of 500 in a file of 1400 bytes are cut short.
  if (tail_->start > fileSize || fileSize - tail_->start < first)
    throw KelpackError(shown_ + " is cut short: its payload after the image ends at byte " +
                       std::to_string(tail_->start + first) + ", the file at " + std::to_string(fileSize));
  pieces_ = {{path_, tail_->start, first, "its payload after the image"}};
  for (size_t k = 1; k < tail_->volumes.size(); ++k) {
    const TailVolume& volume = tail_->volumes[k];
    // Each volume is looked for in the launcher's own folder, under the name the tail gives.
    const std::filesystem::path beside = path_.parent_path() / std::filesystem::path(volume.name);
    const std::string role = "volume " + std::to_string(k + 1);
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(beside, error);
    if (error)
      throw KelpackError(shown_ + ": its " + role + ", " + PathText(beside) + ", cannot be read (" + error.message() +
                         "): the volumes stay beside the launcher under their names");
    // A smaller volume is cut short; a larger one belongs to another launcher.
    if (size != volume.size)
      throw KelpackError(PathText(beside) + " (" + role + " of " + shown_ + ") holds " + std::to_string(size) +
                         " bytes where the launcher says " + std::to_string(volume.size) + ": it is " +
                         (size < volume.size ? "cut short" : "not this launcher's"));
    pieces_.push_back({beside, 0, volume.size, role});
  }
  ReadHead();
}

// The archive's first word, the bytes up to its first entry and that entry: a tree's index, with which
// its launch plan and title are read as from a mapped archive.
void ArchiveInput::ReadHead() {
  // An archive read in pieces is taken as a tree's.
  tree_ = true;
  const std::unique_ptr<PayloadReader> reader = Read();
  // Appends up to `count` bytes, keeps what came and tells whether all of it did.
  const auto take = [&](size_t count) {
    const size_t at = head_.size();
    head_.resize(at + count);
    head_.resize(at + reader->Read(head_.data() + at, count));
    return head_.size() == at + count;
  };
  if (take(4)) {
    // The first word is the first entry's offset; only when it lies from 4 to kPayloadFirstEntry
    // are the bytes up to it and that entry's header read.
    const int32_t offset = static_cast<int32_t>(ReadLittle32(head_.data()));
    if (offset >= 4 && offset <= kPayloadFirstEntry && take(static_cast<size_t>(offset - 4) + kEntryHeaderBytes)) {
      const int32_t entrySize = static_cast<int32_t>(ReadLittle32(head_.data() + offset));
      // The rest of the entry is read only when its declared size lies within the bounds a stream
      // entry may have.
      if (entrySize > kEntryHeaderBytes && entrySize <= kStreamEntryMax)
        take(static_cast<size_t>(entrySize - kEntryHeaderBytes));
    }
  }
  // A reader's fault takes precedence over the short-archive message.
  if (!reader->Fault().empty()) throw KelpackError(reader->Fault());
  if (head_.size() < 4) throw KelpackError(shown_ + " is too short to be a payload archive");
  // view_ points into head_, which is not resized after this.
  view_ = {head_.data(), static_cast<int32_t>(head_.size())};
}

std::unique_ptr<PayloadReader> ArchiveInput::Read() const {
  // No pieces: the mapped file or the resource's copy is read from memory. Pieces without a tail
  // come from a bare archive, with block size 0 and no digests.
  if (pieces_.empty()) return std::make_unique<MemoryPayloadReader>(std::span(view_.base, static_cast<size_t>(view_.size)));
  return std::make_unique<FilePayloadReader>(pieces_, tail_ ? tail_->blockSize : 0,
                                             tail_ ? tail_->digests : std::vector<uint8_t>());
}

std::string TailText(const PayloadTail& tail) {
  std::string text = "payload after the image: " + std::to_string(tail.Size()) + " bytes from byte " +
                     std::to_string(tail.start);
  if (tail.volumes.size() > 1) {
    // Two volumes in all give "1 volume beside it", more give "volumes".
    text += ", " + std::to_string(tail.volumes[0].size) + " in the launcher and the rest in " +
            std::to_string(tail.volumes.size() - 1) + (tail.volumes.size() == 2 ? " volume" : " volumes") +
            " beside it:";
    for (size_t k = 1; k < tail.volumes.size(); ++k)
      text += (k == 1 ? " " : ", ") + PathText(std::filesystem::path(tail.volumes[k].name)) + " (" +
              std::to_string(tail.volumes[k].size) + " bytes)";
  }
  // The block size in KiB: 65536 shows as 64.
  return text + "; each block of " + std::to_string(tail.blockSize >> 10) + " KiB checked by its SHA-256 in the image";
}

// Only the wait option has a flag; no options give an empty text.
std::string LaunchOptionsText(uint16_t options) { return (options & kLaunchWait) ? "--wait" : ""; }

std::string EntryNameAnsi(const ArchiveEntry& entry) { return StoredText(entry.name, entry.nameLength, entry.mode); }

std::string EntryInfoAnsi(const ArchiveEntry& entry) { return StoredText(entry.info, entry.infoLength, entry.mode); }

std::string EntryNameText(const ArchiveEntry& entry) {
  std::string shown;
  for (char c : EntryNameAnsi(entry)) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Control bytes and DEL show as \xNN, a tab as \x09. Other bytes are converted one at a time
    // from code page 1252 to UTF-8.
    if (b < 32 || b == 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      shown += escaped;
    } else {
      shown += AnsiToUtf8(std::string(1, c));
    }
  }
  return shown;
}
