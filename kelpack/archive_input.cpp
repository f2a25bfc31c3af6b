#include "kelpack/archive_input.h"

#include <algorithm>
#include <cstdio>

#include "archive/archive_format.h"
#include "image/launcher_image.h"
#include "kelpack/launcher_choices_text.h"
#include "support/code_page_1252.h"
#include "support/file_io.h"
#include "support/sha256.h"

namespace {

std::string StoredText(const uint8_t* text, int32_t length, uint32_t mode) {
  std::string out(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  if (mode & kModeComplementedTexts)
    for (char& c : out) c = static_cast<char>(~c);
  return out;
}

}  // namespace

ArchiveInput::ArchiveInput(const std::filesystem::path& path) : file_(path), shown_(PathText(path)) {
  std::span<const uint8_t> bytes = file_.bytes();
  // A launcher carries its archive as a resource, or after its image.
  if (LooksLikeExecutable(bytes)) {
    const std::vector<uint8_t> executable(bytes.begin(), bytes.end());
    std::optional<std::vector<uint8_t>> payload;
    try {
      payload = LauncherPayload(executable);
      tail_ = LauncherTail(executable);
      choices_ = LauncherChoicesOf(executable);
    } catch (const KelpackError& error) {
      throw KelpackError(shown_ + ": " + error.what());
    }
    launcher_ = true;
    if (!choices_.title) stampTitle_ = StampTitle(bytes);
    if (tail_) {
      if (tail_->volumes.size() > 1)
        throw KelpackError(shown_ + ": its payload spans " + std::to_string(tail_->volumes.size()) +
                           " volumes, and this kelpack reads a launcher's payload from the launcher alone");
      const uint64_t size = tail_->volumes[0].size;
      if (tail_->start > bytes.size() || bytes.size() - tail_->start < size)
        throw KelpackError(shown_ + " is cut short: its payload after the image ends at byte " +
                           std::to_string(tail_->start + size) + ", the file at " + std::to_string(bytes.size()));
      bytes = bytes.subspan(static_cast<size_t>(tail_->start), static_cast<size_t>(size));
    } else if (payload) {
      payload_ = std::move(*payload);
      bytes = payload_;
    } else {
      throw KelpackError(shown_ + " is an executable without a payload (no EXE_DATA or KEL_TAIL resource)");
    }
  }
  if (bytes.size() < 4) throw KelpackError(shown_ + " is too short to be a payload archive");
  view_ = {bytes.data(), static_cast<int32_t>(bytes.size())};
}

std::string ArchiveInput::TailFault() const {
  if (!tail_) return {};
  const uint64_t blockSize = tail_->blockSize;
  const uint64_t size = static_cast<uint64_t>(view_.size);
  for (uint64_t block = 0; block * blockSize < size; ++block) {
    const uint64_t from = block * blockSize;
    const uint64_t count = std::min(blockSize, size - from);
    Sha256 sha;
    sha.Add(view_.base + from, static_cast<size_t>(count));
    uint8_t digest[Sha256::kSize];
    sha.Finish(digest);
    if (!std::equal(digest, digest + Sha256::kSize, tail_->digests.begin() + static_cast<ptrdiff_t>(block * kTailDigestSize)))
      return "block " + std::to_string(block + 1) + " of its payload after the image (bytes " +
             std::to_string(tail_->start + from) + " to " + std::to_string(tail_->start + from + count - 1) + " of " +
             shown_ + ") does not match its digest in the image: the file was changed after it was made, and a "
             "launcher refuses it";
  }
  return {};
}

std::string TailText(const PayloadTail& tail) {
  return "payload after the image: " + std::to_string(tail.Size()) + " bytes from byte " + std::to_string(tail.start) +
         ", each block of " + std::to_string(tail.blockSize >> 10) + " KiB checked by its SHA-256 in the image";
}

std::string LaunchOptionsText(uint16_t options) { return (options & kLaunchWait) ? "--wait" : ""; }

std::string EntryNameAnsi(const ArchiveEntry& entry) { return StoredText(entry.name, entry.nameLength, entry.mode); }

std::string EntryInfoAnsi(const ArchiveEntry& entry) { return StoredText(entry.info, entry.infoLength, entry.mode); }

std::string EntryNameText(const ArchiveEntry& entry) {
  std::string shown;
  for (char c : EntryNameAnsi(entry)) {
    const unsigned char b = static_cast<unsigned char>(c);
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
