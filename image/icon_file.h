// Icon files (.ico): the images a publisher gives a launcher in place of its own icon.
#pragma once

#include <cstdint>
#include <vector>

struct IconImage {
  std::vector<uint8_t> entry;  // the file's 12-byte description: size, colours, planes, bits, byte count
  std::vector<uint8_t> data;
};

// The images of an icon file, in its order. KelpackError when the bytes are not an icon file or are cut
// short; the message does not name the file, which the caller knows.
std::vector<IconImage> ReadIconFile(const std::vector<uint8_t>& file);
