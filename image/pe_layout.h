// Where an image's headers put things, read once and checked: the PE code's shared view of an image.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pe {

using Bytes = std::vector<uint8_t>;

constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kMaxSections = 96;
constexpr int kResourceDirectory = 2;
constexpr int kCertificateDirectory = 4;
constexpr int kRelocationDirectory = 5;

// Refuses the image with a KelpackError that says what is wrong with it.
[[noreturn]] void Damaged(const std::string& what);

// Little-endian numbers read with their bounds checked: an image that ends early is damaged.
uint16_t Read16(const Bytes& bytes, size_t offset);
uint32_t Read32(const Bytes& bytes, size_t offset);

inline uint64_t AlignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

struct Layout {
  size_t peOffset;
  size_t optionalOffset;
  size_t sectionTable;
  uint16_t sectionCount;
  uint32_t sectionAlignment;
  uint32_t fileAlignment;
  uint32_t sizeOfHeaders;
  size_t checksumOffset;
  size_t directories;  // offset of data directory 0
  uint32_t directoryCount;

  // Whether the headers hold directory `index`: its count may say less, or the optional header be too short.
  bool HasDirectory(int index) const {
    return static_cast<uint32_t>(index) < directoryCount &&
           directories + 8 * static_cast<size_t>(index + 1) <= sectionTable;
  }
  uint32_t DirectoryRva(int index, const Bytes& bytes) const { return Read32(bytes, directories + 8 * index); }
  uint32_t DirectorySize(int index, const Bytes& bytes) const { return Read32(bytes, directories + 8 * index + 4); }
  size_t Section(int index) const { return sectionTable + kSectionHeaderSize * static_cast<size_t>(index); }
};

// The headers of an image, checked: MZ and PE signatures, a known optional header, enough data
// directories, a section table inside the file, alignments Windows loads.
Layout ReadLayout(const Bytes& bytes);

// The file offset of `size` bytes at `rva`, inside one section's raw data.
size_t OffsetOfRva(const Bytes& bytes, const Layout& layout, uint32_t rva, uint32_t size);

// One entry of the section table.
struct Section {
  size_t header;  // where the entry is in the file
  uint32_t virtualSize;
  uint32_t address;
  uint32_t rawSize;
  uint32_t rawOffset;

  uint64_t AddressEnd() const { return uint64_t{address} + std::max(virtualSize, rawSize); }
  uint64_t RawEnd() const { return uint64_t{rawOffset} + rawSize; }
  std::string Name(const Bytes& bytes) const {
    std::string name;
    for (size_t i = 0; i < 8 && bytes[header + i] >= 0x20 && bytes[header + i] < 0x7F; ++i)
      name += static_cast<char>(bytes[header + i]);
    return name;
  }
};

std::vector<Section> ReadSections(const Bytes& bytes, const Layout& layout);
void WriteSection(Bytes& bytes, const Section& section);

}  // namespace pe
