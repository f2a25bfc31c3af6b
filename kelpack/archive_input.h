// An archive read from a file, for the commands that look into one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/payload_archive.h"

class ArchiveInput {
 public:
  // Reads the whole file, a payload archive or a launcher that carries one; KelpackError when it cannot
  // be read or holds no archive.
  explicit ArchiveInput(const std::filesystem::path& path);

  const PayloadArchive& view() const { return view_; }

 private:
  std::vector<uint8_t> bytes_;
  PayloadArchive view_;
};

// An entry's name as stored, in Windows ANSI (complemented back when its mode says so).
std::string EntryNameAnsi(const ArchiveEntry& entry);
// The same, as UTF-8 for a terminal, with control bytes written as \xNN.
std::string EntryNameText(const ArchiveEntry& entry);
// The entry's info text, in Windows ANSI.
std::string EntryInfoAnsi(const ArchiveEntry& entry);
