#include "image/version_resource.h"

#include <cstdio>
#include <span>

#include "support/file_io.h"
#include "support/little_endian.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kBinary = 0;
constexpr uint16_t kText = 1;
constexpr size_t kMaxLength = 0xFFFF;

void PutText(Bytes& out, std::u16string_view text) {
  for (char16_t c : text) AppendLittle16(out, c);
  AppendLittle16(out, 0);
}
void Align4(Bytes& out) { out.resize((out.size() + 3) & ~size_t{3}, 0); }

// One node of the version tree: length, value length, type, key, then its value and its children, each
// starting on a 32-bit boundary. Its length counts neither the padding after its last byte nor, when it
// is a child, the padding before it: the parent's length does.
class Node {
 public:
  Node(std::u16string_view key, uint16_t type, size_t valueLength, std::span<const uint8_t> value) {
    AppendLittle16(bytes_, 0);
    AppendLittle16(bytes_, static_cast<uint32_t>(valueLength));
    AppendLittle16(bytes_, type);
    PutText(bytes_, key);
    Align4(bytes_);
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    Seal();
  }
  Node& Add(const Node& child) {
    Align4(bytes_);
    bytes_.insert(bytes_.end(), child.bytes_.begin(), child.bytes_.end());
    Seal();
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  void Seal() {
    if (bytes_.size() > kMaxLength)
      throw KelpackError("the version information would be longer than the 64 KiB it can hold: shorten its texts");
    SetLittle16(bytes_, 0, static_cast<uint32_t>(bytes_.size()));
  }
  Bytes bytes_;
};

std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

uint32_t High(const VersionNumber& v) { return uint32_t{v[0]} << 16 | v[1]; }
uint32_t Low(const VersionNumber& v) { return uint32_t{v[2]} << 16 | v[3]; }

Node FixedInfo(const VersionInfo& info) {
  Bytes fixed;
  AppendLittle32(fixed, 0xFEEF04BD);  // signature
  AppendLittle32(fixed, 0x00010000);  // structure version 1.0
  AppendLittle32(fixed, High(info.fileVersion));
  AppendLittle32(fixed, Low(info.fileVersion));
  AppendLittle32(fixed, High(info.productVersion));
  AppendLittle32(fixed, Low(info.productVersion));
  AppendLittle32(fixed, 0x3F);        // every flag is meaningful, and none is set: a released, ordinary build
  AppendLittle32(fixed, 0);
  AppendLittle32(fixed, 0x00040004);  // VOS_NT_WINDOWS32
  AppendLittle32(fixed, 1);           // VFT_APP
  AppendLittle32(fixed, 0);           // no subtype
  AppendLittle32(fixed, 0);           // no file date
  AppendLittle32(fixed, 0);
  return Node(u"VS_VERSION_INFO", kBinary, fixed.size(), fixed);
}

Node StringTable(const VersionInfo& info) {
  char block[9];
  std::snprintf(block, sizeof block, "%04X%04X", kVersionLanguage, kVersionCodePage);
  Node table(Ascii(block), kText, 0, {});
  for (const auto& [key, value] : info.strings) {
    Bytes text;
    PutText(text, value);
    // A string's value length counts UTF-16 units, its terminating zero included.
    table.Add(Node(Ascii(key), kText, value.size() + 1, text));
  }
  return table;
}

Node Translation() {
  Bytes pair;
  AppendLittle16(pair, kVersionLanguage);
  AppendLittle16(pair, kVersionCodePage);
  return Node(u"VarFileInfo", kText, 0, {}).Add(Node(u"Translation", kBinary, pair.size(), pair));
}

}  // namespace

std::optional<VersionNumber> ParseVersionNumber(std::string_view text) {
  VersionNumber number{};
  size_t part = 0;
  size_t digits = 0;
  uint32_t value = 0;
  for (char c : text) {
    if (c == '.') {
      if (digits == 0 || part == 3) return std::nullopt;
      number[part++] = static_cast<uint16_t>(value);
      digits = 0;
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<uint32_t>(c - '0');
      if (value > 0xFFFF) return std::nullopt;
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  number[part] = static_cast<uint16_t>(value);
  return number;
}

std::vector<uint8_t> VersionResource(const VersionInfo& info) {
  Node root = FixedInfo(info);
  if (!info.strings.empty()) root.Add(Node(u"StringFileInfo", kText, 0, {}).Add(StringTable(info)));
  root.Add(Translation());
  return root.bytes();
}
