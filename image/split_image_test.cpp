/*
 * Checks GrowLastResource against WithResources. For each of three stubs, the head, data and tail,
 * with the checksum filled in, must equal the image written with the data directly, across sizes
 * at and around the alignment boundaries. The largest size that fits must be taken, any larger one
 * refused with a message naming 2048 MiB, and an entry with data, an entry past the section, an
 * image without resources or an image cut short must all be refused.
 */
#include "image/split_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/pe_checksum.h"
#include "image/resource_rewrite.h"
#include "image/resource_section.h"
#include "image/testing/pe_images.h"
#include "support/file_io.h"

namespace {

using namespace pe_images;

// Resources of odd sizes, the last one empty, as a stub's might end.
const std::vector<Resource> kOwn = {
    {ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0x040C, 0, Bytes{1, 2, 3}},
    {ResourceId::Number(2), ResourceId::Name("KEL_L"), 0x040C, 0, Bytes(1001, 7)},
    {ResourceId::Number(3), ResourceId::Number(1), 0x040C, 0, Bytes{}},
};

struct Stub {
  const char* what;
  Bytes bytes;
  bool is64;
  bool relocations;
};

std::vector<Stub> Stubs() {
  return {{"x86, relocations after the resources", StubLikeImage(false, kOwn), false, true},
          {"x64, relocations after the resources", StubLikeImage(true, kOwn), true, true},
          {"x64, resources last", WithResources(ParsePeImage(MinimalImage(true)), kOwn), true, false}};
}

// EXE_DATA has a named type, so its directory entries sort first, but its data is placed last
// because data follows the resources' order; while empty, its entry points at the section's end,
// as GrowLastResource requires.
std::vector<Resource> WithData(Bytes data) {
  std::vector<Resource> resources = kOwn;
  resources.push_back({ResourceId::Name("EXE_DATA"), ResourceId::Number(1), 0, 0, std::move(data)});
  return resources;
}

// The entry offset comes from the layout of the same resources that WithResources writes, with
// index 3 being EXE_DATA.
SplitImage Grown(const Bytes& stub, uint64_t size) {
  const std::vector<Resource> resources = WithData({});
  return GrowLastResource(WithResources(ParsePeImage(stub), resources),
                          ResourceDataEntryOffset(resources, resources.size() - 1), size);
}

TEST(SplitImage, TheGrownImageIsTheOneWrittenWithTheData) {
  for (const Stub& stub : Stubs())
    for (const size_t size : {0, 1, 7, 0x1FF, 0x200, 0x201, 0xFFF, 0x1000, 0x1001, 70001}) {
      Bytes data(size);
      // The bytes vary with their position, so data put in the wrong place or order shows up in
      // the comparison.
      for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
      const Bytes expected = WithResources(ParsePeImage(stub.bytes), WithData(data));

      SplitImage split = Grown(stub.bytes, size);
      EXPECT_EQ(split.FileSize(), expected.size()) << stub.what << ", " << size << " bytes";
      EXPECT_EQ(split.mappedSize, MappedSize(expected)) << stub.what << ", " << size << " bytes";
      Bytes whole = std::move(split.head);
      whole.insert(whole.end(), data.begin(), data.end());
      whole.insert(whole.end(), split.tail.begin(), split.tail.end());
      // The checksum is computed over the whole file, as the caller holding the data must do.
      Put(whole, split.checksumOffset, PeChecksum(whole, split.checksumOffset), 4);
      EXPECT_EQ(whole, expected) << stub.what << ", " << size << " bytes";
    }
}

TEST(SplitImage, AnImageLargerThanWindowsMapsIsRefused) {
  for (const Stub& stub : Stubs()) {
    // The data's address: the end of the resource section (the second section) with no data.
    const Bytes empty = WithResources(ParsePeImage(stub.bytes), WithData({}));
    const size_t section = SectionHeader(stub.is64, 1);
    const uint64_t dataAddress = Get32(empty, section + 12) + Get32(empty, section + 8);
    // With relocations, one 0x1000 page above the data is left for them, because their 0x200 raw
    // bytes round up to one page; without relocations, the data may reach the limit itself.
    const uint64_t largest = kLargestImage - dataAddress - (stub.relocations ? 0x1000 : 0);

    EXPECT_EQ(Grown(stub.bytes, largest).mappedSize, kLargestImage) << stub.what;
    // One byte over, the limit itself, and the largest 64-bit size, which the early check refuses
    // before any sum.
    for (const uint64_t size : {largest + 1, kLargestImage, UINT64_MAX}) {
      try {
        Grown(stub.bytes, size);
        ADD_FAILURE() << stub.what << ": " << size << " bytes taken";
      } catch (const KelpackError& error) {
        EXPECT_NE(std::string(error.what()).find("2048 MiB"), std::string::npos) << error.what();
      }
    }
  }
}

TEST(SplitImage, OnlyAnEmptyResourceAtTheSectionsEndGrows) {
  const std::vector<Resource> resources = WithData({});
  const Bytes image = WithResources(ParsePeImage(StubLikeImage(false, kOwn)), resources);
  // Index 1 is KEL_L with 1001 bytes; the offset past the section makes entryOffset + 16 exceed
  // the virtual size; MinimalImage has no resource directory; and the cut image no longer ends
  // where its last section does.
  struct Case {
    const char* what;
    Bytes image;
    uint32_t entryOffset;
  } const cases[] = {
      {"a resource with data", image, ResourceDataEntryOffset(resources, 1)},
      {"an entry past the section", image, 0xFFFFFFF0},
      {"an image with no resources", MinimalImage(false), 0},
      {"an image that is cut short", Bytes(image.begin(), image.end() - 1), ResourceDataEntryOffset(resources, 3)},
  };
  // The unaltered image with the empty entry grows, so each case below fails for its own
  // difference.
  ASSERT_NO_THROW(GrowLastResource(image, ResourceDataEntryOffset(resources, 3), 5));
  for (const Case& c : cases) EXPECT_THROW(GrowLastResource(c.image, c.entryOffset, 5), KelpackError) << c.what;
}

}  // namespace
