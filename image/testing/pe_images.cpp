/*
 * Builds small PE images in memory for tests. MinimalImage gives headers and one section,
 * WithRelocations appends a base relocation section after the last one, and StubLikeImage passes
 * resources through WithResources before adding the relocations, so the relocations follow the
 * resources as GrowLastResource expects. LauncherStub adds its own three resources to the given
 * ones before building such a stub.
 */
#include "image/testing/pe_images.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "image/resource_rewrite.h"

namespace pe_images {

// Writes the low `size` bytes of value, least significant first; a size of 2 drops the two high
// bytes.
void Put(Bytes& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t Get32(const Bytes& bytes, size_t at) {
  // The last byte is widened before its shift, so that its top bit is not shifted within a signed
  // int.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

Bytes MinimalImage(bool is64) {
  // 0x600 bytes: 0x400 of headers, then the single section's 0x200 raw bytes, all zero apart from
  // the fields set below.
  Bytes image(0x400 + 0x200, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put(image, 0x3C, 0x80, 4);
  Put(image, 0x80, 0x00004550, 4);
  Put(image, 0x84, is64 ? 0x8664 : 0x14C, 2);
  Put(image, 0x86, 1, 2);  // sections
  const uint16_t optionalSize = is64 ? 240 : 224;
  Put(image, 0x94, optionalSize, 2);
  const size_t optional = 0x98;
  Put(image, optional, is64 ? 0x20B : 0x10B, 2);
  Put(image, optional + 32, 0x1000, 4);  // section alignment
  Put(image, optional + 36, 0x200, 4);   // file alignment
  Put(image, optional + 56, 0x2000, 4);  // image size
  Put(image, optional + 60, 0x400, 4);   // headers
  // The data directory count, 16; Directories(is64) starts right after this field.
  Put(image, optional + (is64 ? 108 : 92), 16, 4);
  const size_t section = optional + optionalSize;
  const char name[] = ".text";
  std::copy(name, name + 5, image.begin() + section);
  Put(image, section + 8, 0x10, 4);
  Put(image, section + 12, 0x1000, 4);
  Put(image, section + 16, 0x200, 4);
  Put(image, section + 20, 0x400, 4);
  return image;
}

const Bytes kRelocationBlock = {0x00, 0x10, 0, 0, 12, 0, 0, 0, 0x10, 0x30, 0x20, 0x30};

Bytes WithRelocations(Bytes image, bool is64) {
  // Only the low byte of the section count is read, which is enough for these images.
  const int count = image[0x86];
  const size_t last = SectionHeader(is64, count - 1);
  // The new section starts at the next 0x1000 boundary after the last section's virtual end; for
  // example, 0x2000 + 0x58 rounds up to 0x3000.
  const uint32_t address = (Get32(image, last + 12) + Get32(image, last + 8) + 0xFFF) & ~0xFFFu;
  // Its raw data is appended at the file's end and padded to 0x200 bytes.
  const size_t rawOffset = image.size();
  image.resize(rawOffset + 0x200, 0);
  std::copy(kRelocationBlock.begin(), kRelocationBlock.end(), image.begin() + static_cast<ptrdiff_t>(rawOffset));
  // Its header goes right after the last one, in the zeroed header space below 0x400.
  const size_t header = SectionHeader(is64, count);
  const char name[] = ".reloc";
  std::copy(name, name + 6, image.begin() + static_cast<ptrdiff_t>(header));
  Put(image, header + 8, static_cast<uint32_t>(kRelocationBlock.size()), 4);
  Put(image, header + 12, address, 4);
  Put(image, header + 16, 0x200, 4);
  Put(image, header + 20, static_cast<uint32_t>(rawOffset), 4);
  Put(image, header + 36, 0x42000040, 4);  // initialised, discardable, readable
  Put(image, 0x86, count + 1, 2);
  // SizeOfImage becomes the new section's address plus one 0x1000 page, which covers its 0x200 raw
  // bytes.
  Put(image, kOptional + 56, address + 0x1000, 4);
  // Directory 5's address and size point at the block.
  Put(image, Directories(is64) + 8 * 5, address, 4);
  Put(image, Directories(is64) + 8 * 5 + 4, static_cast<uint32_t>(kRelocationBlock.size()), 4);
  return image;
}

Bytes StubLikeImage(bool is64, const std::vector<Resource>& resources) {
  return WithRelocations(WithResources(ParsePeImage(MinimalImage(is64)), resources), is64);
}

const std::string kManifest =
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>\r\n"
    "    <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\r\n"
    "  </requestedPrivileges></security></trustInfo>\r\n"
    "</assembly>\r\n";

Bytes LauncherStub(bool is64, std::vector<Resource> resources, std::optional<uint16_t> features) {
  resources.push_back({ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0x040C, 0, Bytes{1}});
  resources.push_back({ResourceId::Number(24), ResourceId::Number(1), 0x040C, 0, Bytes(kManifest.begin(), kManifest.end())});
  Bytes abilities = {15, 0, 1, 0};
  // Without features, KEL_STUB holds only its first four bytes; with them, it holds two more, low
  // byte first.
  if (features)
    abilities.insert(abilities.end(), {static_cast<uint8_t>(*features), static_cast<uint8_t>(*features >> 8)});
  resources.push_back({ResourceId::Number(10), ResourceId::Name("KEL_STUB"), 0x040C, 0, abilities});
  return StubLikeImage(is64, resources);
}

}  // namespace pe_images
