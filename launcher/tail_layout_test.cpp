/*
 * Tests TailLayout against resources built by TailResource. Well-formed resources are read and
 * walked with First and After, and each volume's size, name and digests are compared; the digests
 * are recomputed here with Sha256, block by block. A good two-volume resource is then spoiled one
 * field at a time at known offsets, and each spoiled copy must be refused with VolumeCount left at
 * 0. Names made only of dots, and a null buffer, are checked last.
 */
#include "launcher/tail_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher/testing/tail_launcher.h"
#include "resources/launcher_resources.h"
#include "support/sha256.h"

namespace {

using tail_testing::Bytes;
using tail_testing::TailResource;
using tail_testing::Volume;

Bytes Filled(size_t size, uint8_t seed) {
  Bytes bytes(size);
  // i * 7 repeats every 256 bytes, so blocks whose size is a multiple of 256 would be equal and
  // share digests; the i / 251 term shifts the pattern so that they differ.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

std::u16string NameOf(const TailVolume& volume) {
  std::u16string name;
  for (int i = 0; i < volume.nameUnits; ++i)
    name.push_back(static_cast<char16_t>(volume.name[2 * i] | volume.name[2 * i + 1] << 8));
  return name;
}

// The resource is a buffer of exactly its size, so that a read past it is caught by the sanitizers.
bool Reads(const Bytes& resource, TailLayout& layout) {
  return layout.Read(resource.data(), static_cast<uint32_t>(resource.size()));
}

TEST(TailLayout, ReadsVolumesAndTheDigestsOfTheirBlocks) {
  struct Case {
    const char* what;
    uint32_t blockSize;
    std::vector<Volume> volumes;
  } const cases[] = {
      {"one volume of one byte", kTailBlockMin, {{u"", Filled(1, 1)}}},
      {"whole blocks and a block and a byte", kTailBlockMin,
       {{u"", Filled(2 * kTailBlockMin, 2)}, {u"Dravix.002", Filled(kTailBlockMin + 1, 3)}}},
      {"names in any script, the largest block", kTailBlockMax,
       {{u"", Filled(10, 4)}, {u"\u0141\u00F3d\u017A.kel", Filled(5, 5)}, {u"\u8AAC\u660E.kel", Filled(70000, 6)}}},
  };
  for (const Case& c : cases) {
    // A start above 2^32 checks that all eight bytes of the start field are read.
    const Bytes resource = TailResource(c.blockSize, 123456789012ull, c.volumes);
    TailLayout layout;
    ASSERT_TRUE(Reads(resource, layout)) << c.what;
    EXPECT_EQ(layout.BlockSize(), c.blockSize) << c.what;
    EXPECT_EQ(layout.VolumeCount(), c.volumes.size()) << c.what;
    EXPECT_EQ(layout.Start(), 123456789012ull) << c.what;
    TailVolume volume = layout.First();
    for (size_t k = 0; k < c.volumes.size(); ++k) {
      // After is called only from the second volume on; the first comes from First.
      if (k > 0) volume = layout.After(volume);
      EXPECT_EQ(volume.size, c.volumes[k].bytes.size()) << c.what << " " << k;
      EXPECT_EQ(NameOf(volume), c.volumes[k].name) << c.what << " " << k;
      // The digest of each block is the one of its own bytes.
      const Bytes& bytes = c.volumes[k].bytes;
      // Rounded up, so a block and a byte make two blocks.
      ASSERT_EQ(layout.BlocksOf(volume.size), (bytes.size() + c.blockSize - 1) / c.blockSize) << c.what;
      for (uint64_t block = 0; block < layout.BlocksOf(volume.size); ++block) {
        const size_t at = static_cast<size_t>(block) * c.blockSize;
        Sha256 sha;
        // The last block may be shorter than blockSize.
        sha.Add(bytes.data() + at, std::min<size_t>(c.blockSize, bytes.size() - at));
        uint8_t digest[Sha256::kSize];
        sha.Finish(digest);
        EXPECT_EQ(std::memcmp(volume.digests + block * kTailDigestSize, digest, Sha256::kSize), 0)
            << c.what << " volume " << k << " block " << block;
      }
    }
  }
}

TEST(TailLayout, RefusesAnyResourceThatBreaksTheLayout) {
  // The fixed part (16 bytes), the first volume (10 bytes, at 16), the second (at 26: size, then 4 units
  // of name at 36), then one digest each.
  const std::vector<Volume> volumes{{u"", Filled(100, 1)}, {u"v.02", Filled(100, 2)}};
  const Bytes good = TailResource(kTailBlockMin, 4096, volumes);
  // 16 + 10 + 18 + 64 = 108: each 100-byte volume is a single block here, so it has one 32-byte
  // digest.
  ASSERT_EQ(good.size(), 16u + 10 + 18 + 2 * 32);
  // Builds a spoiling step that writes value little-endian into that many bytes at offset at.
  auto set = [](size_t at, uint64_t value, int bytes) {
    return [=](Bytes& resource) {
      for (int i = 0; i < bytes; ++i) resource[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
  };
  // Builds a spoiling step that overwrites the second volume's four name units at offset 36.
  auto name = [](const std::u16string& text) {
    return [=](Bytes& resource) {
      for (size_t i = 0; i < 4; ++i) {
        resource[36 + 2 * i] = static_cast<uint8_t>(text[i]);
        resource[37 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
      }
    };
  };
  // Offsets in the good resource: block size at 0, volume count at 4, start at 8, first size at 16
  // and its units at 24, second size at 26 and its units at 34, then the name at 36.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  } const cases[] = {
      {"shorter than its fixed part", [](Bytes& r) { r.resize(15); }},
      {"a block size not a power of two", set(0, kTailBlockMin + 1, 4)},
      {"a block size below the least", set(0, kTailBlockMin / 2, 4)},
      {"a block size above the most", set(0, uint64_t{kTailBlockMax} * 2, 4)},
      {"no volume", set(4, 0, 4)},
      {"more volumes than described", set(4, 3, 4)},
      {"fewer volumes than described", set(4, 1, 4)},
      {"an empty first volume", set(16, 0, 8)},
      {"an empty later volume", set(26, 0, 8)},
      {"a first volume with a name", set(24, 1, 2)},
      {"a later volume without a name", set(34, 0, 2)},
      {"a name running past the resource", set(34, 200, 2)},
      {"a name with a backslash", name(u"a\\bc")},
      {"a name with a slash", name(u"a/bc")},
      {"a name with a stream", name(u"a:bc")},
      {"a name with a control character", name(u"a\tbc")},
      {"a name with a wildcard", name(u"a*bc")},
      {"a volume larger than its digests", set(26, 100 + kTailBlockMin, 8)},
      {"a first volume past 2^64", set(8, UINT64_MAX - 50, 8)},
      {"a digest short", [](Bytes& r) { r.pop_back(); }},
      {"a byte more", [](Bytes& r) { r.push_back(0); }},
      {"a digest more", [](Bytes& r) { r.insert(r.end(), 32, 0); }},
  };
  for (const Case& c : cases) {
    Bytes resource = good;
    c.spoil(resource);
    TailLayout layout;
    EXPECT_FALSE(Reads(resource, layout)) << c.what;
    // Read resets the count before any check, so even a refusal found late leaves it at 0.
    EXPECT_EQ(layout.VolumeCount(), 0u) << c.what;
  }
  // Names of dots alone are the folder or the one above it; with anything else they are names.
  const std::vector<std::pair<std::u16string, bool>> dotted{{u".", false}, {u"..", false}, {u"...", true},
                                                            {u"..a", true}, {u".kel", true}};
  // The first volume has no name, so only the second volume's dots decide the result.
  for (const auto& [text, taken] : dotted) {
    TailLayout layout;
    EXPECT_EQ(Reads(TailResource(kTailBlockMin, 0, {{u"", Filled(3, 1)}, {text, Filled(3, 2)}}), layout), taken)
        << std::string(text.begin(), text.end());
  }
  TailLayout layout;
  // A null buffer is refused before anything is read.
  EXPECT_FALSE(layout.Read(nullptr, 0));
}

}  // namespace
