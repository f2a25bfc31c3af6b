// What verify and extract require of an entry before they trust its data.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "archive/payload_archive.h"

// The entry's data, decoded; or the reason it cannot be had: a wrong checkword, an unknown mode, plain
// data whose length is not its decoded size, or a block that fails to decode (with the decoder's code).
struct EntryData {
  std::unique_ptr<uint8_t[]> buffer;  // not a vector: its zero fill would cost as much as a decoding stage
  size_t size = 0;
  std::string problem;  // empty when the data is good

  std::span<const uint8_t> bytes() const { return {buffer.get(), size}; }
};

EntryData DecodeEntryData(const ArchiveEntry& entry);
