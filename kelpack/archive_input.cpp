#include "kelpack/archive_input.h"

#include <cstdio>

#include "archive/archive_format.h"
#include "image/launcher_image.h"
#include "kelpack/launcher_choices_text.h"
#include "support/code_page_1252.h"
#include "support/file_io.h"

namespace {

std::string StoredText(const uint8_t* text, int32_t length, uint32_t mode) {
  std::string out(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  if (mode & kModeComplementedTexts)
    for (char& c : out) c = static_cast<char>(~c);
  return out;
}

}  // namespace

ArchiveInput::ArchiveInput(const std::filesystem::path& path) : file_(path) {
  std::span<const uint8_t> bytes = file_.bytes();
  // A launcher carries its archive as a resource.
  if (LooksLikeExecutable(bytes)) {
    const std::vector<uint8_t> executable(bytes.begin(), bytes.end());
    std::optional<std::vector<uint8_t>> payload;
    try {
      payload = LauncherPayload(executable);
      choices_ = LauncherChoicesOf(executable);
    } catch (const KelpackError& error) {
      throw KelpackError(PathText(path) + ": " + error.what());
    }
    if (!payload) throw KelpackError(PathText(path) + " is an executable without a payload (no EXE_DATA resource)");
    payload_ = std::move(*payload);
    launcher_ = true;
    if (!choices_.title) stampTitle_ = StampTitle(bytes);
    bytes = payload_;
  }
  if (bytes.size() < 4) throw KelpackError(PathText(path) + " is too short to be a payload archive");
  view_ = {bytes.data(), static_cast<int32_t>(bytes.size())};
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
