// The resources of a Windows executable (PE32 or PE32+), read and written without any Windows API, so that
// launchers can be built on Linux. Reading takes any bytes: a file that is not a well-formed executable is
// refused with a KelpackError, never read outside its bounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packer/file_io.h"

// A resource type or name: a number, or a text (stored in upper case by resource compilers).
struct ResourceId {
  bool isName = false;
  uint16_t number = 0;
  std::u16string name;

  static ResourceId Number(uint16_t id) { return {false, id, {}}; }
  static ResourceId Name(const std::string& ascii) { return {true, 0, std::u16string(ascii.begin(), ascii.end())}; }
  bool operator==(const ResourceId& other) const {
    return isName == other.isName && (isName ? name == other.name : number == other.number);
  }
  std::string Text() const;
};

struct Resource {
  ResourceId type;
  ResourceId name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

constexpr uint16_t kResourceIcon = 3;
constexpr uint16_t kResourceGroupIcon = 14;

struct PeImage {
  std::vector<uint8_t> bytes;
  bool is64 = false;
  uint16_t machine = 0;
  uint16_t characteristics = 0;  // of the file header: IMAGE_FILE_LARGE_ADDRESS_AWARE (0x20) among them
};

// Checks the headers of an executable; KelpackError when the bytes are not one.
PeImage ParsePeImage(std::vector<uint8_t> bytes);

// Every resource of the image, in the order of its resource directory.
std::vector<Resource> ReadResources(const PeImage& image);

// The image with its resources replaced by `resources`, written over its resource section (at the same
// address, so the file keeps no dead copy of the old ones); base relocations that follow that section
// move up as it grows. An image without resources gets them in a new last section. The resource data
// directory, the image size and the checksum follow; a certificate (signature) is dropped: it no longer
// matches. KelpackError when data follows the last section; when the resource section does not start
// with the resources, is followed by anything but the base relocations, or has something the program
// uses in or after it; and, for an image without resources, when its headers have no room for one more
// section.
std::vector<uint8_t> WithResources(const PeImage& image, const std::vector<Resource>& resources);

// The checksum of an image file as the loader computes it (the checksum field itself read as 0).
uint32_t PeChecksum(const std::vector<uint8_t>& bytes, size_t checksumOffset);
