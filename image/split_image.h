// An image whose resource section ends with data that it does not hold, so that the data can be of any
// size and go into the file straight from where it lies: the file is the head, the data, then the tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Windows maps no executable image larger than 2 GiB: the format keeps an image's addresses (RVAs)
// within 31 bits, some of its tables having the 32nd bit for flags. An image refused above it has every
// size and offset of its headers within their 32 bits too: the section sizes, SizeOfImage, the file's
// offsets and the data's own size.
constexpr uint64_t kLargestImage = 2ull << 30;

struct SplitImage {
  std::vector<uint8_t> head;  // the headers and the sections up to the data
  uint64_t dataSize = 0;
  std::vector<uint8_t> tail;  // the zeros that pad the resource section, then the base relocations
  size_t checksumOffset = 0;  // in head, whose checksum is the one of the image without the data
  uint32_t mappedSize = 0;    // SizeOfImage

  uint64_t FileSize() const { return head.size() + dataSize + tail.size(); }
};

// `image`, as WithResources writes it (its resource section followed by nothing but base relocations),
// with dataSize bytes as the data of the resource whose data entry lies at entryOffset in its resource
// section, which must be an entry of no data at the section's end. The sections' sizes, the relocations'
// place and the headers follow; the checksum is left to whoever holds the data. KelpackError when the
// image would pass kLargestImage, or when the entry or the image is not as said.
SplitImage GrowLastResource(std::vector<uint8_t> image, uint32_t entryOffset, uint64_t dataSize);
