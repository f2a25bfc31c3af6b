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
#include "kelpack/payload_reader.h"
#include "support/mapped_file.h"

class ArchiveInput : public PayloadBytes {
 public:
  // Opens the file, a payload archive or a launcher that carries one, in its image or after it (and then in
  // the volumes beside it, each there and of its size); KelpackError when it cannot be read or holds no
  // archive. An archive of less than 2 GiB is mapped; a larger one, which only a tree can be, and a payload
  // after a launcher's image are read from their files as a command goes through them.
  explicit ArchiveInput(const std::filesystem::path& path);

  // The archive mapped whole; a tree read from its files up to the end of its index only, which is all that
  // its launch plan and title need.
  const PayloadArchive& view() const { return view_; }
  // Whether the archive is a tree, to be read through Read.
  bool tree() const { return tree_; }
  // The archive's bytes from its start: a payload after the image checked block by block as they come.
  std::unique_ptr<PayloadReader> Read() const override;
  // The launch options of a launcher (kLaunch* bits); 0 for an archive alone.
  uint16_t launchOptions() const { return choices_.launchOptions; }
  // Whether the file is a launcher, and then what its publisher chose and, without a title of its own,
  // the title its stamp gives.
  bool launcher() const { return launcher_; }
  const LauncherChoices& choices() const { return choices_; }
  const std::string& stampTitle() const { return stampTitle_; }
  // A launcher's payload kept after its image (KEL_TAIL); none when it is in the image or for an archive.
  const std::optional<PayloadTail>& tail() const { return tail_; }

 private:
  void OpenLauncher(const std::vector<uint8_t>& executable, uint64_t fileSize);
  void ReadHead();

  std::filesystem::path path_;
  std::optional<MappedFile> file_;  // an archive of less than 2 GiB
  std::vector<uint8_t> payload_;    // a launcher's, copied out of its resources
  std::vector<PayloadPiece> pieces_;  // where the archive lies when it is read from files
  std::vector<uint8_t> head_;       // of an archive read from files, up to the end of its first entry
  PayloadArchive view_;
  bool tree_ = false;
  bool launcher_ = false;
  LauncherChoices choices_;
  std::string stampTitle_;
  std::optional<PayloadTail> tail_;
  std::string shown_;  // the file's path, for messages
};

// What list and verify say of a payload after the image.
std::string TailText(const PayloadTail& tail);

// The options a launcher carries, as kelpack pack's options that ask for them ("--wait"); empty for none.
std::string LaunchOptionsText(uint16_t options);

// An entry's name as stored, in Windows ANSI (complemented back when its mode says so).
std::string EntryNameAnsi(const ArchiveEntry& entry);
// The same, as UTF-8 for a terminal, with control bytes written as \xNN.
std::string EntryNameText(const ArchiveEntry& entry);
// The entry's info text, in Windows ANSI.
std::string EntryInfoAnsi(const ArchiveEntry& entry);
