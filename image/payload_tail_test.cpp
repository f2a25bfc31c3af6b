/*
 * Checks that KEL_TAIL data written from a tail reads back the same, and that each way of breaking
 * its layout is refused with a message naming the fault. The cases start from one valid two-volume
 * tail and change its bytes in place.
 */
#include "image/payload_tail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/file_io.h"
#include "support/little_endian.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first volume is one byte past a block, so it spans two blocks, and the second is three
// bytes, so one block: three digests in all.
PayloadTail TwoVolumes() {
  PayloadTail tail;
  tail.blockSize = kTailBlockMin;
  tail.start = 0x1234'5678'9ABCull;
  tail.volumes = {{kTailBlockMin + 1, u""}, {3, u"Dravix-Setup-2.kel"}};
  // The digest bytes are distinct, so a shifted or truncated copy fails the comparison.
  for (int i = 0; i < 3 * kTailDigestSize; ++i) tail.digests.push_back(static_cast<uint8_t>(i));
  return tail;
}

TEST(PayloadTail, TheResourceReadsBackAsWritten) {
  const PayloadTail tail = TwoVolumes();
  const PayloadTail read = ParseTailResource(TailResourceData(tail));
  EXPECT_EQ(read.blockSize, tail.blockSize);
  EXPECT_EQ(read.start, tail.start);
  ASSERT_EQ(read.volumes.size(), 2u);
  EXPECT_EQ(read.volumes[1].name, u"Dravix-Setup-2.kel");
  EXPECT_EQ(read.volumes[0].size + read.volumes[1].size, read.Size());
  EXPECT_EQ(read.digests, tail.digests);
}

// Every way the data can break the layout is refused with a sentence, none read beyond the data.
TEST(PayloadTail, ALayoutThatDoesNotHoldIsRefused) {
  const Bytes good = TailResourceData(TwoVolumes());
  // The 16 fixed bytes come first, then the first volume's 8-byte size and 2-byte name length,
  // with no name units.
  const size_t secondVolume = 16 + 10;  // its size's offset
  const struct {
    const char* what;
    std::function<void(Bytes&)> change;
    const char* says;
  } cases[] = {
      {"cut in its fixed part", [](Bytes& d) { d.resize(15); }, "cut short"},
      {"cut in a volume", [&](Bytes& d) { d.resize(secondVolume + 4); }, "cut short"},
      {"cut in a name", [&](Bytes& d) { d.resize(secondVolume + 12); }, "cut short"},
      {"a digest short", [](Bytes& d) { d.pop_back(); }, "digests"},
      {"a digest too many", [](Bytes& d) { d.insert(d.end(), kTailDigestSize, 0); }, "digests"},
      {"blocks not a power of two", [](Bytes& d) { SetLittle32(d, 0, kTailBlockMin + 1); }, "block size"},
      {"blocks too small", [](Bytes& d) { SetLittle32(d, 0, kTailBlockMin / 2); }, "block size"},
      {"blocks too large", [](Bytes& d) { SetLittle32(d, 0, kTailBlockMax * 2); }, "block size"},
      {"no volume", [](Bytes& d) { SetLittle32(d, 4, 0); }, "no volume"},
      {"an empty volume", [&](Bytes& d) { SetLittle32(d, secondVolume, 0); }, "empty volume"},
      {"a separator in a name", [&](Bytes& d) { SetLittle16(d, secondVolume + 10, u'\\'); }, "unsafely"},
      {"a drive in a name", [&](Bytes& d) { SetLittle16(d, secondVolume + 12, u':'); }, "unsafely"},
  };
  // Each case changes a fresh copy of the valid data, so no case inherits another's change.
  for (const auto& c : cases) {
    Bytes data = good;
    c.change(data);
    try {
      ParseTailResource(data);
      // Reached only when the broken data parsed without a throw.
      ADD_FAILURE() << c.what << ": taken";
    } catch (const KelpackError& error) {
      // The phrase shows which check refused the data, not merely that some check did.
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.what << ": " << error.what();
    }
  }
  // The first volume is the launcher and has no name; a later one needs one, and not "..".
  PayloadTail named = TwoVolumes();
  // TailResourceData writes names without checking them, so the refusal comes from parsing.
  named.volumes[0].name = u"a";
  EXPECT_THROW(ParseTailResource(TailResourceData(named)), KelpackError);
  for (const char16_t* name : {u"", u".."}) {
    PayloadTail unnamed = TwoVolumes();
    unnamed.volumes[1].name = name;
    EXPECT_THROW(ParseTailResource(TailResourceData(unnamed)), KelpackError);
  }
}

}  // namespace
