/*
 * Turns an image whose resource section ends with an empty resource into a head and a tail,
 * between which data of any size can be written. It finds the resource section by the resource
 * directory's address and accepts after it only the base relocations. It checks that the chosen
 * data entry is empty and points at the section's end, then computes the grown sizes and the
 * relocations' new place before changing anything. Only after both size checks does it cut the
 * image, set the entry's size, and rewrite the section headers, the initialised data size, the
 * directories and SizeOfImage.
 */
#include "image/split_image.h"

#include <algorithm>
#include <string>

#include "image/pe_layout.h"
#include "support/file_io.h"
#include "support/little_endian.h"

using namespace pe;

namespace {

// The message gives the limit in MiB, kLargestImage shifted right by 20, which is 2048.
[[noreturn]] void RefuseSize(uint64_t dataSize) {
  throw KelpackError("data of " + std::to_string(dataSize) + " bytes would make an image of more than " +
                     std::to_string(kLargestImage >> 20) + " MiB (2 GiB), the most that Windows maps of an image");
}

}  // namespace

SplitImage GrowLastResource(Bytes image, uint32_t entryOffset, uint64_t dataSize) {
  const Layout layout = ReadLayout(image);
  std::vector<Section> sections = ReadSections(image, layout);
  const uint32_t resourceRva = layout.DirectoryRva(kResourceDirectory, image);
  const auto own = std::find_if(sections.begin(), sections.end(),
                                [&](const Section& section) { return section.address == resourceRva; });
  // A zero resource RVA means there is no resource directory; an address that starts no section,
  // or a section with no file bytes, is refused too.
  if (resourceRva == 0 || own == sections.end() || own->rawSize == 0)
    Damaged("resources that do not start a section of their own");
  Section& resources = *own;
  // Only the base relocations, found through their directory alone, may follow: they move up.
  Section* relocations = nullptr;
  if (own + 1 != sections.end()) {
    // The relocations must be the very last section and the one their directory points at, because
    // they are the only section that gets moved.
    if (own + 2 != sections.end() || !layout.HasDirectory(kRelocationDirectory) ||
        layout.DirectoryRva(kRelocationDirectory, image) != own[1].address)
      Damaged("its resource section is followed by section \"" + own[1].Name(image) + "\", which kelpack cannot move");
    relocations = &own[1];
  }
  const Section& last = relocations ? *relocations : resources;
  // The data is spliced in where the file's bytes end, so nothing may lie after the last section
  // or between the two.
  if (last.RawEnd() != image.size() || (relocations && relocations->rawOffset != resources.RawEnd()))
    Damaged("data between or after its last sections");
  // The headers are written after the file is cut where the data goes.
  if (resources.rawOffset < layout.Section(layout.sectionCount)) Damaged("a resource section inside its headers");
  const uint64_t entry = uint64_t{resources.rawOffset} + entryOffset;
  // The entry must fit within the section's used bytes, those bytes must lie within its raw size,
  // its address must be the section's end, and its size must be zero, as with an empty last
  // resource.
  if (uint64_t{entryOffset} + 16 > resources.virtualSize || resources.virtualSize > resources.rawSize ||
      Read32(image, static_cast<size_t>(entry)) != uint64_t{resources.address} + resources.virtualSize ||
      Read32(image, static_cast<size_t>(entry) + 4) != 0)
    Damaged("a resource to grow that is not an empty one at the end of its section");

  // Refused before any sum that so large a size could carry past 64 bits.
  if (dataSize > kLargestImage) RefuseSize(dataSize);
  // Example with file alignment 0x200 and section alignment 0x1000: a section at 0x2000 with
  // virtual size 0x100 and raw size 0x200, grown by 0x300, gets virtual and raw size 0x400.
  // Relocations of raw size 0x200 then move to 0x3000, the image ends at 0x3200, and SizeOfImage
  // becomes 0x4000.
  const uint64_t virtualSize = resources.virtualSize + dataSize;
  const uint64_t rawSize = AlignUp(virtualSize, layout.fileAlignment);
  // The end uses the raw size, so the file padding counts as part of the mapped section.
  const uint64_t resourcesEnd = resources.address + rawSize;
  uint64_t imageEnd = resourcesEnd;
  uint64_t relocationAddress = 0;
  if (relocations) {
    relocationAddress = AlignUp(resourcesEnd, layout.sectionAlignment);
    imageEnd = relocationAddress + std::max(relocations->virtualSize, relocations->rawSize);
  }
  const uint64_t mappedSize = AlignUp(imageEnd, layout.sectionAlignment);
  if (mappedSize > kLargestImage) RefuseSize(dataSize);

  SplitImage split;
  split.dataSize = dataSize;
  split.checksumOffset = layout.checksumOffset;
  split.mappedSize = static_cast<uint32_t>(mappedSize);
  // The tail starts with the zeros that take the section from its grown virtual size to its
  // aligned raw size, followed by the relocations' bytes as they were.
  split.tail.assign(static_cast<size_t>(rawSize - virtualSize), 0);
  if (relocations) {
    split.tail.insert(split.tail.end(), image.begin() + static_cast<ptrdiff_t>(relocations->rawOffset), image.end());
    relocations->address = static_cast<uint32_t>(relocationAddress);
    relocations->rawOffset = static_cast<uint32_t>(resources.rawOffset + rawSize);
  }
  // The head keeps the section only up to its old virtual size, dropping its old padding and the
  // relocations, so the data lands at the file offset that matches the address the entry already
  // holds.
  image.resize(resources.rawOffset + resources.virtualSize);
  SetLittle32(image, static_cast<size_t>(entry) + 4, static_cast<uint32_t>(dataSize));
  // What the section grows by in the file counts as initialised data.
  const uint32_t grownBy = static_cast<uint32_t>(rawSize) - resources.rawSize;
  SetLittle32(image, layout.optionalOffset + 8, Read32(image, layout.optionalOffset + 8) + grownBy);
  resources.virtualSize = static_cast<uint32_t>(virtualSize);
  resources.rawSize = static_cast<uint32_t>(rawSize);
  WriteSection(image, resources);
  SetLittle32(image, layout.directories + 8 * kResourceDirectory + 4, resources.virtualSize);
  if (relocations) {
    WriteSection(image, *relocations);
    SetLittle32(image, layout.directories + 8 * kRelocationDirectory, relocations->address);
  }
  // SizeOfImage; the checksum field stays as it is, and its offset is handed back instead.
  SetLittle32(image, layout.optionalOffset + 56, split.mappedSize);
  split.head = std::move(image);
  return split;
}
