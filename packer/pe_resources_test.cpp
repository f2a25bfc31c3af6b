/*
 * Checks the resource writer and reader and the launcher builder against executables assembled
 * byte by byte. Put and Get32 write and read little-endian fields at fixed header offsets.
 * MinimalImage gives headers and one code section, WithResources adds a resource section, and
 * WithRelocations appends a base-relocation section after the last one, so StubLikeImage yields
 * code, resources and relocations in that order. Each test parses with ParsePeImage, rewrites with
 * WithResources or MakeLauncher, and reads back with ReadResources or LauncherPayload, or expects
 * KelpackError where the input cannot be handled.
 */
#include "packer/pe_resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "packer/launcher_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low `size` bytes of value at `at`, least significant first; `at + size` must already
// lie inside bytes, as nothing is resized.
void Put(Bytes& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t Get32(const Bytes& bytes, size_t at) {
  // The top byte is cast before its shift by 24 so that the result stays unsigned.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The optional header's offset in every image built here: the PE signature at 0x80 (4 bytes) and
// the file header (20 bytes) end at 0x98.
constexpr size_t kOptional = 0x98;
// The data directories follow the optional header's fixed fields, 96 bytes in PE32 and 112 in
// PE32+; each is 8 bytes, address then size, so resources sit at +16, certificates at +32,
// relocations at +40.
size_t Directories(bool is64) { return kOptional + (is64 ? 112 : 96); }
// Section headers are 40 bytes each and start after the whole optional header, whose 224 or 240
// bytes MinimalImage writes at 0x94.
size_t SectionHeader(bool is64, int index) { return kOptional + (is64 ? 240 : 224) + 40 * static_cast<size_t>(index); }

// The smallest executable that the reader takes: headers, one code section, no resources.
Bytes MinimalImage(bool is64) {
  // 0x400 bytes of headers, then the code section's 0x200 bytes of raw data, all zero.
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
  // Sixteen data directories, enough to hold the resource, relocation, certificate and
  // thread-local entries the tests set.
  Put(image, optional + (is64 ? 108 : 92), 16, 4);
  const size_t section = optional + optionalSize;
  const char name[] = ".text";
  std::copy(name, name + 5, image.begin() + section);
  // The code section: 0x10 bytes in memory at 0x1000, 0x200 in the file at 0x400; with the image
  // size 0x2000, the first free address is 0x2000.
  Put(image, section + 8, 0x10, 4);
  Put(image, section + 12, 0x1000, 4);
  Put(image, section + 16, 0x200, 4);
  Put(image, section + 20, 0x400, 4);
  return image;
}

// Base relocations after the last section, as the linker puts them after the resources: one block for
// the code page, two entries.
const Bytes kRelocationBlock = {0x00, 0x10, 0, 0, 12, 0, 0, 0, 0x10, 0x30, 0x20, 0x30};

Bytes WithRelocations(Bytes image, bool is64) {
  // Only the low byte of the section count is read; the images here have only a few sections.
  const int count = image[0x86];
  const size_t last = SectionHeader(is64, count - 1);
  // The new section starts at the first page after the last section's end: resources from Sample
  // at 0x2000, under 0x1000 bytes long, give 0x3000.
  const uint32_t address = (Get32(image, last + 12) + Get32(image, last + 8) + 0xFFF) & ~0xFFFu;
  // The relocations go at the current end of the file, padded to one 0x200-byte block.
  const size_t rawOffset = image.size();
  image.resize(rawOffset + 0x200, 0);
  std::copy(kRelocationBlock.begin(), kRelocationBlock.end(), image.begin() + static_cast<ptrdiff_t>(rawOffset));
  // The new header goes right after the last one, in the room left in the 0x400 bytes of headers.
  const size_t header = SectionHeader(is64, count);
  const char name[] = ".reloc";
  std::copy(name, name + 6, image.begin() + static_cast<ptrdiff_t>(header));
  Put(image, header + 8, static_cast<uint32_t>(kRelocationBlock.size()), 4);
  Put(image, header + 12, address, 4);
  Put(image, header + 16, 0x200, 4);
  Put(image, header + 20, static_cast<uint32_t>(rawOffset), 4);
  Put(image, header + 36, 0x42000040, 4);  // initialised, discardable, readable
  // Then the section count, the image size (one page past the new section) and the relocation
  // directory follow the new section.
  Put(image, 0x86, count + 1, 2);
  Put(image, kOptional + 56, address + 0x1000, 4);
  Put(image, Directories(is64) + 8 * 5, address, 4);
  Put(image, Directories(is64) + 8 * 5 + 4, static_cast<uint32_t>(kRelocationBlock.size()), 4);
  return image;
}

// What a linked stub looks like: code, the resource section, then the base relocations.
Bytes StubLikeImage(bool is64, const std::vector<Resource>& resources) {
  return WithRelocations(WithResources(ParsePeImage(MinimalImage(is64)), resources), is64);
}

// Six resources: a named type, named and numbered names, one type and name in two languages, a
// code page, a 1000-byte datum and an empty one.
std::vector<Resource> Sample() {
  return {
      {ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0x040C, 0, Bytes{1, 2, 3}},
      {ResourceId::Number(2), ResourceId::Name("KEL_L"), 0x040C, 0, Bytes(1000, 7)},
      {ResourceId::Name("EXE_DATA"), ResourceId::Number(1), 0, 0, Bytes{'p', 'a', 'y'}},
      {ResourceId::Number(3), ResourceId::Number(2), 0x040C, 1252, Bytes{9}},
      {ResourceId::Number(3), ResourceId::Number(1), 0x0409, 0, Bytes{8}},
      {ResourceId::Number(3), ResourceId::Number(1), 0x040C, 0, Bytes{}},
  };
}

TEST(PeResources, WrittenResourcesReadBack) {
  for (bool is64 : {false, true}) {
    // Written into an image without a resource section, so this takes the path that adds one.
    const Bytes written = WithResources(ParsePeImage(MinimalImage(is64)), Sample());
    const PeImage image = ParsePeImage(written);
    EXPECT_EQ(image.is64, is64);
    const std::vector<Resource> read = ReadResources(image);
    ASSERT_EQ(read.size(), Sample().size());
    // Matched by type, name and language, since the read order differs from Sample's.
    for (const Resource& expected : Sample()) {
      bool found = false;
      for (const Resource& r : read)
        if (r.type == expected.type && r.name == expected.name && r.language == expected.language) {
          found = true;
          EXPECT_EQ(r.data, expected.data) << expected.type.Text() << "/" << expected.name.Text();
          EXPECT_EQ(r.codePage, expected.codePage);
        }
      EXPECT_TRUE(found) << expected.type.Text() << "/" << expected.name.Text() << "/" << expected.language;
    }
    // Names come before numbers at every level, numbers ascending: the loader searches them in order.
    EXPECT_EQ(read[0].type.Text(), "EXE_DATA");
    // Of the numbered types 5, 2 and 3, type 2 comes first.
    EXPECT_EQ(read[1].type.Text(), "2");
  }
}

TEST(PeResources, TheHeadersFollowTheNewSection) {
  const Bytes written = WithResources(ParsePeImage(MinimalImage(false)), Sample());
  EXPECT_EQ(written[0x86], 2) << "one more section";
  const size_t optional = 0x98;
  // optional + 96 is the PE32 directory table; +16 is the resource entry's address.
  const uint32_t resourceRva = Get32(written, optional + 96 + 16);
  EXPECT_EQ(resourceRva, 0x2000u) << "the first free address after the code section";
  // The resource section fits in one page here, so the image ends at 0x3000.
  EXPECT_EQ(Get32(written, optional + 56), 0x2000u + 0x1000u) << "the image grows by the new section";
  // The checksum at optional + 64 must equal what PeChecksum computes over the written bytes, told
  // where that field lies.
  EXPECT_EQ(Get32(written, optional + 64), PeChecksum(written, optional + 64));
  EXPECT_EQ(written.size() % 0x200, 0u) << "the file stays aligned";
  // A second write keeps the resources and takes the place of the section the first one added.
  const Bytes again = WithResources(ParsePeImage(written), ReadResources(ParsePeImage(written)));
  EXPECT_EQ(ReadResources(ParsePeImage(again)).size(), Sample().size());
  EXPECT_EQ(again[0x86], 2);
  // Same size: the added section is replaced, not followed by another.
  EXPECT_EQ(again.size(), written.size());
}

TEST(PeResources, TheResourceSectionIsRewrittenAndTheRelocationsMoveUp) {
  for (bool is64 : {false, true}) {
    const Bytes stub = StubLikeImage(is64, Sample());
    // A 20000-byte resource makes the resource section outgrow the page it had below 0x3000, so
    // the relocations after it must move.
    std::vector<Resource> grown = Sample();
    grown.push_back({ResourceId::Name("EXE_DATA"), ResourceId::Number(2), 0, 0, Bytes(20000, 5)});
    const Bytes written = WithResources(ParsePeImage(stub), grown);

    EXPECT_EQ(written[0x86], 3) << "no section added";
    const size_t resources = SectionHeader(is64, 1);
    const size_t relocations = SectionHeader(is64, 2);
    // Directory +16 is the resource entry; +40 and +44 are the relocation entry's address and
    // size.
    EXPECT_EQ(Get32(written, Directories(is64) + 16), 0x2000u) << "the resources stay at their address";
    EXPECT_EQ(Get32(written, resources + 12), 0x2000u);
    EXPECT_EQ(Get32(written, resources + 20), 0x600u) << "and at their place in the file";
    const uint32_t resourcesEnd = 0x2000u + Get32(written, resources + 8);
    // Rounded up to the 0x1000 section alignment set in MinimalImage.
    const uint32_t relocationRva = (resourcesEnd + 0xFFF) & ~0xFFFu;
    EXPECT_EQ(Get32(written, relocations + 12), relocationRva) << "the first free address after the resources";
    EXPECT_EQ(Get32(written, Directories(is64) + 40), relocationRva) << "the directory follows them";
    EXPECT_EQ(Get32(written, Directories(is64) + 44), kRelocationBlock.size());
    const uint32_t relocationAt = Get32(written, relocations + 20);
    // Resources +16 is their size in the file.
    EXPECT_EQ(relocationAt, 0x600u + Get32(written, resources + 16)) << "right after the resources in the file";
    EXPECT_EQ(Bytes(written.begin() + relocationAt, written.begin() + relocationAt + kRelocationBlock.size()),
              kRelocationBlock);
    // One 0x200-byte block of relocations ends the file.
    EXPECT_EQ(written.size(), relocationAt + 0x200u) << "nothing of the old resources is left";
    EXPECT_EQ(Get32(written, kOptional + 56), relocationRva + 0x1000u) << "the image ends with the relocations";
    EXPECT_EQ(Get32(written, kOptional + 64), PeChecksum(written, kOptional + 64));
    const std::vector<Resource> read = ReadResources(ParsePeImage(written));
    ASSERT_EQ(read.size(), grown.size());
    // read[1] is EXE_DATA 2, the new resource: named types come first, and within EXE_DATA the
    // names 1 and 2 ascend.
    EXPECT_EQ(read[1].data, Bytes(20000, 5));

    // Shrunk again, the relocations come back down to where they were.
    EXPECT_EQ(WithResources(ParsePeImage(written), Sample()), WithResources(ParsePeImage(stub), Sample()));
  }
}

TEST(PeResources, WhatCannotBeRewrittenInPlaceIsRefused) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  // Each case damages the 32-bit stub: code at 0x1000, resources at 0x2000 (file 0x600),
  // relocations at 0x3000.
  const size_t directories = Directories(false);
  const Case cases[] = {
      {"a section after the resources that is not the relocations", [&](Bytes& image) {
         // With the relocation directory cleared, the section after the resources no longer counts
         // as relocations.
         Put(image, directories + 40, 0, 4);
         Put(image, directories + 44, 0, 4);
       }},
      {"a second section after the relocations", [&](Bytes& image) {
         // WithRelocations adds a fourth section at 0x4000 and points the directory there;
         // pointing it back at 0x3000 leaves a section after the relocations.
         image = WithRelocations(image, false);
         Put(image, directories + 40, 0x3000, 4);
       }},
      {"the resources in the middle of their section", [&](Bytes& image) {
         // 0x2010 lies inside the resource section but not at its start.
         Put(image, directories + 16, 0x2010, 4);
       }},
      {"the import table in the resource section", [&](Bytes& image) {
         // Directory 1, the imports, moved into the resource section that the rewrite replaces.
         Put(image, directories + 8, 0x2100, 4);
         Put(image, directories + 12, 40, 4);
       }},
      {"thread-local data in the relocations", [&](Bytes& image) {
         // Directory 9, thread-local storage, at the relocations' address.
         Put(image, directories + 72, 0x3000, 4);
         Put(image, directories + 76, 24, 4);
       }},
      {"the entry point in the relocations", [&](Bytes& image) { Put(image, kOptional + 16, 0x3004, 4); }},
      {"code that overlaps the resources", [&](Bytes& image) { Put(image, SectionHeader(false, 0) + 8, 0x1800, 4); }},
      {"resources whose data lies in the headers", [&](Bytes& image) {
         // The resource section's raw data pointer moved to 0x100, inside the 0x400 bytes of
         // headers.
         Put(image, SectionHeader(false, 1) + 20, 0x100, 4);
       }},
  };
  for (const Case& c : cases) {
    Bytes image = StubLikeImage(false, Sample());
    // The undamaged stub is accepted first, so each throw comes from its own damage.
    ASSERT_NO_THROW(WithResources(ParsePeImage(image), Sample()));
    c.damage(image);
    EXPECT_THROW(WithResources(ParsePeImage(image), Sample()), KelpackError) << c.what;
  }
}

TEST(PeResources, ASignatureIsDropped) {
  Bytes image = WithResources(ParsePeImage(MinimalImage(false)), Sample());
  // The certificate directory holds a file offset, not an address: here the file's old end, where
  // 64 bytes are appended.
  const uint32_t certificateAt = static_cast<uint32_t>(image.size());
  image.resize(image.size() + 64, 0xCC);
  Put(image, 0x98 + 96 + 32, certificateAt, 4);
  Put(image, 0x98 + 96 + 36, 64, 4);
  const Bytes rewritten = WithResources(ParsePeImage(image), Sample());
  EXPECT_EQ(Get32(rewritten, 0x98 + 96 + 32), 0u);
  EXPECT_EQ(Get32(rewritten, 0x98 + 96 + 36), 0u);
}

TEST(PeResources, WhatIsNotAnExecutableIsRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"text", Bytes{'h', 'e', 'l', 'l', 'o'}});
  Bytes noPe = MinimalImage(false);
  noPe[0x80] = 'X';
  cases.push_back({"no PE signature", noPe});
  Bytes peFar = MinimalImage(false);
  // An offset far past the end of the 0x600-byte file.
  Put(peFar, 0x3C, 0xFFFFFFF0, 4);
  cases.push_back({"PE offset far away", peFar});
  Bytes badMagic = MinimalImage(false);
  Put(badMagic, 0x98, 0x999, 2);
  cases.push_back({"unknown optional header", badMagic});
  Bytes manySections = MinimalImage(false);
  // 60000 section headers of 40 bytes cannot fit in the file.
  Put(manySections, 0x86, 60000, 2);
  cases.push_back({"section table past the end", manySections});
  Bytes cut = MinimalImage(false);
  // 0x100 ends before the section table, which starts at 0x98 + 224 = 0x178.
  cut.resize(0x100);
  cases.push_back({"cut inside the headers", cut});
  for (const Case& c : cases) EXPECT_THROW(ParsePeImage(c.bytes), KelpackError) << c.what;

  Bytes badResources = MinimalImage(false);
  Put(badResources, 0x98 + 96 + 16, 0x1000, 4);  // the resource directory inside the code section...
  Put(badResources, 0x98 + 96 + 20, 0x10, 4);
  Put(badResources, 0x400 + 14, 50, 2);  // ...claiming 50 entries that the 16 bytes cannot hold
  EXPECT_THROW(ReadResources(ParsePeImage(badResources)), KelpackError);

  Bytes signedHeaders = MinimalImage(false);
  Put(signedHeaders, 0x98 + 96 + 32, 0x10, 4);  // a signature from inside the headers to the end of the file
  Put(signedHeaders, 0x98 + 96 + 36, static_cast<uint32_t>(signedHeaders.size() - 0x10), 4);
  EXPECT_THROW(WithResources(ParsePeImage(signedHeaders), Sample()), KelpackError);

  Bytes topOfMemory = MinimalImage(true);
  const size_t section = 0x98 + 240;
  Put(topOfMemory, section + 8, 0xFFFFFFFF, 4);  // a section that fills the address space
  Put(topOfMemory, section + 12, 0x00FFFFFF, 4);
  EXPECT_THROW(WithResources(ParsePeImage(topOfMemory), Sample()), KelpackError)
      << "no address left for a new section, and none wrapped round to overlap another";
}

TEST(LauncherImage, MakeLauncherRefusesWhatIsNoStub) {
  const Bytes plain = WithResources(ParsePeImage(MinimalImage(false)), {});
  EXPECT_THROW(MakeLauncher(plain, {1, 2, 3}, std::nullopt), KelpackError) << "no AUTO_IST dialog";

  // The AUTO_IST resource alone is enough for MakeLauncher to take the image as a stub.
  std::vector<Resource> stubResources = {{ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0x040C, 0, Bytes{1}}};
  const Bytes stub = WithResources(ParsePeImage(MinimalImage(false)), stubResources);
  const Bytes launcher = MakeLauncher(stub, {'p', 'a', 'y'}, std::nullopt);
  EXPECT_EQ(LauncherPayload(launcher), (Bytes{'p', 'a', 'y'}));
  EXPECT_FALSE(LauncherPayload(stub).has_value());
  EXPECT_THROW(MakeLauncher(launcher, {4}, std::nullopt), KelpackError) << "a stub that carries a payload already";
  EXPECT_THROW(MakeLauncher(stub, {4}, Bytes{'n', 'o', 't'}), KelpackError) << "an icon file that is none";
}

TEST(LauncherImage, ALauncherWeighsItsStubAndItsPayload) {
  // A stub with a resource section the size of the launcher's (its picture and icons).
  std::vector<Resource> stubResources = {
      {ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0x040C, 0, Bytes(300, 1)},
      {ResourceId::Number(2), ResourceId::Name("KEL_L"), 0x040C, 0, Bytes(36000, 2)},
  };
  for (bool is64 : {false, true}) {
    // A stub with relocations after its resources, so its resource section is rewritten in place
    // as tested above.
    const Bytes stub = StubLikeImage(is64, stubResources);
    const Bytes payload(1024, 3);
    const Bytes launcher = MakeLauncher(stub, payload, std::nullopt);
    // 8192 leaves room for the 1024-byte payload and padding; a second copy of the stub's 36300
    // bytes of resources would exceed it.
    EXPECT_LE(launcher.size(), stub.size() + 8192) << "a 1 KiB payload, and not a second copy of the resources";
    EXPECT_EQ(LauncherPayload(launcher), payload);
  }
}

TEST(LauncherImage, AnIconReplacesTheGroup) {
  // An icon group G_ICON of one image (id 1), and an icon file of two images.
  Bytes oldGroup = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 1, 0};
  std::vector<Resource> stubResources = {
      {ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0x040C, 0, Bytes{1}},
      {ResourceId::Number(3), ResourceId::Number(1), 0x040C, 0, Bytes{1, 1, 1, 1}},
      {ResourceId::Number(14), ResourceId::Name("G_ICON"), 0x040C, 0, oldGroup},
  };
  const Bytes stub = WithResources(ParsePeImage(MinimalImage(true)), stubResources);
  // The icon file header: reserved 0, type 1 (icon), two images.
  Bytes ico = {0, 0, 1, 0, 2, 0};
  // Appends a 16-byte directory entry: width and height, no palette, one plane, 32 bits, then the
  // image's byte count and file offset.
  const auto entry = [&](uint8_t size, uint32_t bytes, uint32_t offset) {
    ico.insert(ico.end(), {size, size, 0, 0, 1, 0, 32, 0});
    for (int i = 0; i < 4; ++i) ico.push_back(static_cast<uint8_t>(bytes >> (8 * i)));
    for (int i = 0; i < 4; ++i) ico.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  };
  // The images follow the 6-byte header and two 16-byte entries, at 38; the first, 3 bytes long,
  // puts the second at 41.
  entry(16, 3, 38);
  entry(32, 2, 41);
  ico.insert(ico.end(), {0xA, 0xB, 0xC, 0xD, 0xE});
  // Given an icon file, MakeLauncher replaces the G_ICON group and its type 3 images.
  const std::vector<Resource> read = ReadResources(ParsePeImage(MakeLauncher(stub, {7}, ico)));
  std::vector<Bytes> images;
  Bytes group;
  for (const Resource& r : read) {
    if (r.type == ResourceId::Number(3)) images.push_back(r.data);
    if (r.type == ResourceId::Number(14)) group = r.data;
  }
  EXPECT_EQ(images, (std::vector<Bytes>{{0xA, 0xB, 0xC}, {0xD, 0xE}})) << "the old image is gone";
  // A 6-byte header and 14 bytes per image: the file's entry without its 4-byte offset but with a
  // 2-byte id.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_EQ(group[4], 2);
  EXPECT_EQ(group[6], 16);
  EXPECT_EQ(group[6 + 14], 32);
}

}  // namespace
