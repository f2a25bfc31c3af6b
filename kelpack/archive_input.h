// An archive read from a file, for the commands that look into one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/payload_archive.h"
#include "image/launcher_image.h"
#include "image/payload_tail.h"
#include "support/mapped_file.h"

class ArchiveInput {
 public:
  // Maps the file, a payload archive or a launcher that carries one; KelpackError when it cannot be read
  // or holds no archive.
  explicit ArchiveInput(const std::filesystem::path& path);

  const PayloadArchive& view() const { return view_; }
  // The launch options of a launcher (kLaunch* bits); 0 for an archive alone.
  uint16_t launchOptions() const { return choices_.launchOptions; }
  // Whether the file is a launcher, and then what its publisher chose and, without a title of its own,
  // the title its stamp gives.
  bool launcher() const { return launcher_; }
  const LauncherChoices& choices() const { return choices_; }
  const std::string& stampTitle() const { return stampTitle_; }
  // A launcher's payload kept after its image (KEL_TAIL); none when it is in the image or for an archive.
  const std::optional<PayloadTail>& tail() const { return tail_; }
  // For a payload after the image, the first block that does not match its digest in the image, as a
  // sentence; empty when all do (and for a payload in the image, which nothing outside the image holds).
  std::string TailFault() const;

 private:
  MappedFile file_;
  std::vector<uint8_t> payload_;  // a launcher's, copied out of its resources
  PayloadArchive view_;
  bool launcher_ = false;
  LauncherChoices choices_;
  std::string stampTitle_;
  std::optional<PayloadTail> tail_;
  std::string shown_;  // the file's path, for messages
};

// What list and verify say of a payload after the image; empty for one in the image.
std::string TailText(const PayloadTail& tail);

// The options a launcher carries, as kelpack pack's options that ask for them ("--wait"); empty for none.
std::string LaunchOptionsText(uint16_t options);

// An entry's name as stored, in Windows ANSI (complemented back when its mode says so).
std::string EntryNameAnsi(const ArchiveEntry& entry);
// The same, as UTF-8 for a terminal, with control bytes written as \xNN.
std::string EntryNameText(const ArchiveEntry& entry);
// The entry's info text, in Windows ANSI.
std::string EntryInfoAnsi(const ArchiveEntry& entry);
