// What verify and extract require of an entry before they trust its data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/payload_archive.h"

// The entry's data, decoded; or the reason it cannot be had: a wrong checkword, an unknown mode, plain
// data whose length is not its decoded size, or a block that fails to decode (with the decoder's code).
struct EntryData {
  std::vector<uint8_t> bytes;
  std::string problem;  // empty when the data is good
};

EntryData DecodeEntryData(const ArchiveEntry& entry);
