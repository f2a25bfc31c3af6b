/*
 * Checks the version resource by reading it back as Windows walks it. Walk follows each node's
 * length, value length, type and key, aligning to 32 bits as it goes, and fails the test where a
 * field leaves its parent; Text turns a text node's bytes back into UTF-16. The tests look up the
 * fixed part's numbers, each string under the block named for the language and code page, and the
 * translation. They also check that no texts give no string table, that texts past what the 16-bit
 * lengths count are refused, and how version numbers parse.
 */
#include "image/version_resource.h"

#include <gtest/gtest.h>

#include <map>

#include "support/file_io.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian, read through at(), so a field past the end throws std::out_of_range instead of
// reading beyond the buffer.
uint16_t Get16(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8); }
uint32_t Get32(const Bytes& bytes, size_t at) { return Get16(bytes, at) | uint32_t{Get16(bytes, at + 2)} << 16; }

// A node of the version tree as Windows walks it, each field checked against its bounds.
struct ReadNode {
  uint16_t type = 0;
  std::u16string key;
  Bytes value;  // for a text node: its UTF-16 units, the terminating zero left out
  // Keyed by each child's key, so of two children with the same key only the later one is kept.
  std::map<std::u16string, ReadNode> children;
};

// Reads the node at `at`, where `end` is its parent's end: a 16-bit length, a 16-bit value length,
// a 16-bit type, a zero-terminated UTF-16 key, padding to 32 bits, the value, padding again, then
// children up to the node's length.
ReadNode Walk(const Bytes& bytes, size_t at, size_t end) {
  EXPECT_EQ(at % 4, 0u) << "every node starts on a 32-bit boundary";
  const size_t length = Get16(bytes, at);
  const size_t valueLength = Get16(bytes, at + 2);
  EXPECT_LE(at + length, end) << "a node stays within its parent";
  ReadNode node;
  node.type = Get16(bytes, at + 4);
  size_t p = at + 6;
  // Every key unit is read through Get16, so a key with no zero before the buffer ends throws
  // instead of running on.
  for (char16_t c; (c = static_cast<char16_t>(Get16(bytes, p))) != 0; p += 2) node.key += c;
  // Steps over the key's zero, then rounds up to a multiple of 4: a zero at 34 puts the value at
  // (34 + 2 + 3) & ~3 = 36.
  p = (p + 2 + 3) & ~size_t{3};
  // A text's value length counts UTF-16 units, its zero included; a binary value's counts bytes.
  const bool text = node.type == 1 && valueLength > 0;
  // A text of value length 5 holds 4 units, so 8 bytes here and its zero after them.
  const size_t valueBytes = text ? (valueLength - 1) * 2 : valueLength;
  if (p + valueBytes + (text ? 2 : 0) > at + length) {
    ADD_FAILURE() << "the value runs past the node";
    return node;
  }
  node.value.assign(bytes.begin() + static_cast<ptrdiff_t>(p), bytes.begin() + static_cast<ptrdiff_t>(p + valueBytes));
  p += valueBytes;
  if (text) {
    EXPECT_EQ(Get16(bytes, p), 0) << "a text ends in a zero";
    p += 2;
  }
  // Each child starts on a 32-bit boundary: a child of length 46 at 100 puts the next at (100 + 46
  // + 3) & ~3 = 148.
  for (p = (p + 3) & ~size_t{3}; p < at + length; p = (p + Get16(bytes, p) + 3) & ~size_t{3}) {
    ReadNode child = Walk(bytes, p, at + length);
    node.children[child.key] = child;
  }
  return node;
}

std::u16string Text(const ReadNode& node) {
  std::u16string text;
  // Two bytes a unit, low byte first; an odd byte left at the end is dropped.
  for (size_t i = 0; i + 1 < node.value.size(); i += 2) text += static_cast<char16_t>(Get16(node.value, i));
  return text;
}

TEST(VersionResource, WindowsFindsEveryPart) {
  VersionInfo info;
  info.fileVersion = {1, 2, 3, 65535};
  info.productVersion = {7, 0, 0, 1};
  // Values outside ASCII and an empty value check that every text comes back unit for unit,
  // whatever its length.
  info.strings = {{"CompanyName", u"Virelo Informatique"},
                  {"ProductName", u"Dravix d\u00E9mo"},  // an odd length: the next string needs padding
                  {"LegalCopyright", u"\u00A9 2026 \u20AC"},
                  {"FileVersion", u""}};
  const Bytes bytes = VersionResource(info);
  const ReadNode root = Walk(bytes, 0, bytes.size());
  // The root's own length must cover the whole resource.
  EXPECT_EQ(Get16(bytes, 0), bytes.size());
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");
  // The fixed part is thirteen 32-bit fields.
  ASSERT_EQ(root.value.size(), 52u);
  EXPECT_EQ(Get32(root.value, 0), 0xFEEF04BDu);
  // Major and minor share one word, major in the high half: 1 and 2 give 0x00010002; build 3 and
  // revision 65535 give 0x0003FFFF.
  EXPECT_EQ(Get32(root.value, 8), 0x00010002u) << "file version, high word first";
  EXPECT_EQ(Get32(root.value, 12), 0x0003FFFFu);
  EXPECT_EQ(Get32(root.value, 16), 0x00070000u) << "product version";
  EXPECT_EQ(Get32(root.value, 20), 0x00000001u);
  EXPECT_EQ(Get32(root.value, 32), 0x00040004u) << "Windows NT";
  EXPECT_EQ(Get32(root.value, 36), 1u) << "an application";

  // The block's name is the language then the code page, four hex digits each: 0x040C and 1252
  // (0x04E4) give 040C04E4.
  const ReadNode& table = root.children.at(u"StringFileInfo").children.at(u"040C04E4");
  ASSERT_EQ(table.children.size(), info.strings.size());
  for (const auto& [key, value] : info.strings) {
    // Keys are ASCII, so widening each char gives the UTF-16 key the node holds.
    const ReadNode& string = table.children.at(std::u16string(key.begin(), key.end()));
    EXPECT_EQ(string.type, 1);
    EXPECT_EQ(Text(string), value);
  }
  const ReadNode& translation = root.children.at(u"VarFileInfo").children.at(u"Translation");
  EXPECT_EQ(translation.type, 0);
  // The language, then the code page, each as 16 bits little-endian.
  EXPECT_EQ(translation.value, (Bytes{0x0C, 0x04, 0xE4, 0x04})) << "French (France), code page 1252";
}

TEST(VersionResource, WithoutTextsThereIsNoStringTable) {
  // Default info: zero numbers and no strings, so only the translation is left.
  const Bytes bytes = VersionResource({});
  const ReadNode root = Walk(bytes, 0, bytes.size());
  EXPECT_EQ(root.children.count(u"StringFileInfo"), 0u);
  EXPECT_EQ(root.children.count(u"VarFileInfo"), 1u);
}

TEST(VersionResource, TextsBeyondWhatItsLengthsCountAreRefused) {
  VersionInfo info;
  // 20000 units take 40000 bytes and fit; a second such text brings the resource past the 65535
  // bytes a 16-bit length counts.
  info.strings = {{"FileDescription", std::u16string(20000, u'x')}};
  EXPECT_NO_THROW(VersionResource(info));
  info.strings.push_back({"LegalCopyright", std::u16string(20000, u'y')});
  EXPECT_THROW(VersionResource(info), KelpackError);
}

TEST(VersionNumber, ParsesUpToFourNumbers) {
  struct Case {
    const char* text;
    std::optional<VersionNumber> number;
  } const cases[] = {
      {"1.2.3", VersionNumber{1, 2, 3, 0}},
      {"7", VersionNumber{7, 0, 0, 0}},
      {"65535.0.65535.010", VersionNumber{65535, 0, 65535, 10}},
      {"0.0.0.0", VersionNumber{0, 0, 0, 0}},
      {"", std::nullopt},
      {"1.", std::nullopt},
      {".1", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"65536", std::nullopt},
      {"1.99999999999999999999", std::nullopt},
      {"+1", std::nullopt},
      {"1.-2", std::nullopt},
      {" 1", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"v1", std::nullopt},
  };
  // Expects the number, or none; the text is printed when a case fails.
  for (const Case& c : cases) EXPECT_EQ(ParseVersionNumber(c.text), c.number) << "'" << c.text << "'";
}

}  // namespace
