#include "image/resource_reader.h"

#include "image/pe_layout.h"

namespace {

using namespace pe;

constexpr size_t kMaxResources = 65536;

// A walk of the three-level resource tree (type, name, language), every offset checked.
class ResourceReader {
 public:
  ResourceReader(const Bytes& bytes, const Layout& layout) : bytes_(bytes), layout_(layout) {
    rva_ = layout.DirectoryRva(kResourceDirectory, bytes);
    size_ = layout.DirectorySize(kResourceDirectory, bytes);
    if (rva_ != 0 && size_ != 0) base_ = OffsetOfRva(bytes, layout, rva_, size_);
  }

  std::vector<Resource> Read() {
    std::vector<Resource> resources;
    if (rva_ == 0 || size_ == 0) return resources;
    Resource current;
    Walk(0, 0, current, resources);
    return resources;
  }

 private:
  void Walk(uint32_t directory, int level, Resource& current, std::vector<Resource>& out) {
    Need(directory, 16);
    const size_t count = size_t{Read16(bytes_, base_ + directory + 12)} + Read16(bytes_, base_ + directory + 14);
    Need(directory + 16, 8 * count);
    for (size_t i = 0; i < count; ++i) {
      // Directories may point at each other: the walk stops at a bound, whatever their counts say.
      if (++visited_ > kMaxResources * 4) Damaged("a resource directory that goes round in circles");
      const size_t entry = base_ + directory + 16 + 8 * i;
      const uint32_t nameField = Read32(bytes_, entry);
      const uint32_t target = Read32(bytes_, entry + 4);
      const ResourceId id = (nameField & 0x80000000u) ? ResourceId{true, 0, Text(nameField & 0x7FFFFFFF)}
                                                      : ResourceId::Number(static_cast<uint16_t>(nameField));
      const bool isDirectory = target & 0x80000000u;
      if (level < 2) {
        // Types and names lead to directories; anything else breaks the three levels.
        if (!isDirectory) Damaged("a resource directory without its levels");
        (level == 0 ? current.type : current.name) = id;
        Walk(target & 0x7FFFFFFF, level + 1, current, out);
      } else {
        if (isDirectory) Damaged("a resource directory nested too deep");
        current.language = id.number;
        Need(target, 16);
        const uint32_t dataRva = Read32(bytes_, base_ + target);
        const uint32_t dataSize = Read32(bytes_, base_ + target + 4);
        current.codePage = Read32(bytes_, base_ + target + 8);
        const size_t offset = OffsetOfRva(bytes_, layout_, dataRva, dataSize);
        current.data.assign(bytes_.begin() + static_cast<ptrdiff_t>(offset),
                            bytes_.begin() + static_cast<ptrdiff_t>(offset + dataSize));
        if (out.size() >= kMaxResources) Damaged("too many resources");
        out.push_back(current);
      }
    }
  }

  std::u16string Text(uint32_t offset) {
    Need(offset, 2);
    const uint16_t length = Read16(bytes_, base_ + offset);
    Need(offset + 2, 2 * size_t{length});
    std::u16string text;
    for (uint16_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(Read16(bytes_, base_ + offset + 2 + 2 * i)));
    return text;
  }

  void Need(uint64_t offset, uint64_t count) const {
    if (offset + count > size_) Damaged("a resource directory that runs past its end");
  }

  const Bytes& bytes_;
  const Layout& layout_;
  uint32_t rva_ = 0;
  uint32_t size_ = 0;
  size_t base_ = 0;
  size_t visited_ = 0;
};

}  // namespace

std::vector<Resource> ReadResources(const PeImage& image) {
  const Layout layout = ReadLayout(image.bytes);
  return ResourceReader(image.bytes, layout).Read();
}
