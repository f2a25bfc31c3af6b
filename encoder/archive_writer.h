// Writes payload archives: the offset of the first entry, zero bytes up to it, then one entry per file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class Workers;

struct PackedFile {
  std::string name;                     // as the launcher will write it: Windows ANSI bytes
  std::vector<uint8_t> data;
  std::optional<uint64_t> lastWrite;    // a Windows FILETIME; none: the info text is empty
};

// One entry in `mode` (0 to 5): bit 0 complements the name, the info text and, in mode 1, the data;
// bit 1 stores the data as the smallest block EncodeBlock finds; bit 2 (modes 4 and 5) as the LZMA2 data
// that EncodeLzma2Data writes. The info text carries the file time.
std::vector<uint8_t> EntryBytes(const PackedFile& file, uint32_t mode);
std::vector<uint8_t> EntryBytes(const PackedFile& file, uint32_t mode, Workers& workers);

// One entry: its header (the checkword computed) and its three byte strings, the name and the info text
// complemented when the mode says so. std::length_error when it would reach 2 GiB.
std::vector<uint8_t> EntryOf(uint32_t mode, std::span<const uint8_t> name, std::span<const uint8_t> info,
                             std::span<const uint8_t> stored, size_t decodedSize);

// An entry's header for its body (the name and the info text as stored, then the stored data): for a
// writer that puts the body out from where it lies.
// std::length_error when the entry would reach 2 GiB.
std::vector<uint8_t> EntryHeader(uint32_t mode, int32_t nameLength, int32_t infoLength, std::span<const uint8_t> body,
                                 size_t decodedSize);
// The entries one after the other, the first at kPayloadFirstEntry; each entry's bytes are let go once
// copied. std::length_error when the archive would reach 2 GiB.
std::vector<uint8_t> ArchiveOf(std::vector<std::vector<uint8_t>> entries);

// Told of each file whose entry is encoded, on the thread that encoded it, possibly on several at once.
using EntryEncoded = std::function<void(const PackedFile&)>;

// The mode that makes one run (kModeRun, and bit 0 for complemented texts: 6 or 7).
constexpr bool IsSolidMode(uint32_t mode) { return (mode & ~1u) == 6; }

// The whole archive, first entry at kPayloadFirstEntry. In modes 0 to 5 one entry per file, in the order
// given. In a solid mode the setup-information files (a name containing ".ist", in any case) come first,
// each an entry of its own in mode 4 or 5, so that the launcher reads its plan without decoding the run;
// the others, in the order given, make one run (EncodeRun). The workers encode the files side by side;
// the archive is the same whatever their number, and so is the error when one fails: that of the first
// file in order.
std::vector<uint8_t> WriteArchive(std::span<const PackedFile> files, uint32_t mode);
std::vector<uint8_t> WriteArchive(std::span<const PackedFile> files, uint32_t mode, Workers& workers,
                                  const EntryEncoded& encoded = {});
