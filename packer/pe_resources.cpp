#include "packer/pe_resources.h"

#include <algorithm>
#include <map>
#include <optional>

#include "packer/little_endian.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kMaxSections = 96;
constexpr int kResourceDirectory = 2;
constexpr int kCertificateDirectory = 4;
constexpr int kRelocationDirectory = 5;
constexpr size_t kMaxResources = 65536;
constexpr uint32_t kSectionInitializedData = 0x00000040;
constexpr uint32_t kSectionRead = 0x40000000;

[[noreturn]] void Damaged(const std::string& what) { throw KelpackError("not a usable Windows executable: " + what); }

uint16_t Read16(const Bytes& bytes, size_t offset) {
  if (offset + 2 > bytes.size()) Damaged("it ends inside its headers");
  return Little16(bytes, offset);
}
uint32_t Read32(const Bytes& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) Damaged("it ends inside its headers");
  return Little32(bytes, offset);
}
uint64_t AlignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Where the headers put things, read once and checked.
struct Layout {
  size_t peOffset;
  size_t optionalOffset;
  size_t sectionTable;
  uint16_t sectionCount;
  uint32_t sectionAlignment;
  uint32_t fileAlignment;
  uint32_t sizeOfHeaders;
  size_t checksumOffset;
  size_t directories;  // offset of data directory 0
  uint32_t directoryCount;

  // Whether the headers hold directory `index`: its count may say less, or the optional header be too short.
  bool HasDirectory(int index) const {
    return static_cast<uint32_t>(index) < directoryCount &&
           directories + 8 * static_cast<size_t>(index + 1) <= sectionTable;
  }
  uint32_t DirectoryRva(int index, const Bytes& bytes) const { return Read32(bytes, directories + 8 * index); }
  uint32_t DirectorySize(int index, const Bytes& bytes) const { return Read32(bytes, directories + 8 * index + 4); }
  size_t Section(int index) const { return sectionTable + kSectionHeaderSize * static_cast<size_t>(index); }
};

Layout ReadLayout(const Bytes& bytes) {
  if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') Damaged("it does not start with MZ");
  Layout layout{};
  layout.peOffset = Read32(bytes, 0x3C);
  if (layout.peOffset > bytes.size() || Read32(bytes, layout.peOffset) != 0x00004550) Damaged("no PE signature");
  const size_t coff = layout.peOffset + 4;
  layout.sectionCount = Read16(bytes, coff + 2);
  const uint16_t optionalSize = Read16(bytes, coff + 16);
  layout.optionalOffset = coff + 20;
  const uint16_t magic = Read16(bytes, layout.optionalOffset);
  if (magic != 0x10B && magic != 0x20B) Damaged("an unknown optional header");
  const bool is64 = magic == 0x20B;
  layout.sectionAlignment = Read32(bytes, layout.optionalOffset + 32);
  layout.fileAlignment = Read32(bytes, layout.optionalOffset + 36);
  layout.sizeOfHeaders = Read32(bytes, layout.optionalOffset + 60);
  layout.checksumOffset = layout.optionalOffset + 64;
  layout.directoryCount = Read32(bytes, layout.optionalOffset + (is64 ? 108 : 92));
  layout.directories = layout.optionalOffset + (is64 ? 112 : 96);
  layout.sectionTable = layout.optionalOffset + optionalSize;
  if (layout.directoryCount < kCertificateDirectory + 1 ||
      layout.directories + 8 * static_cast<size_t>(kCertificateDirectory + 1) > layout.sectionTable)
    Damaged("too few data directories");
  if (layout.sectionCount == 0 || layout.sectionCount > kMaxSections ||
      layout.Section(layout.sectionCount) > bytes.size())
    Damaged("a section table that does not fit");
  const auto powerOfTwo = [](uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
  if (!powerOfTwo(layout.fileAlignment) || !powerOfTwo(layout.sectionAlignment)) Damaged("odd alignments");
  // Windows loads no image whose file alignment passes 64 KiB or its section alignment; each rewritten
  // section is padded to it.
  if (layout.fileAlignment > 0x10000 || layout.fileAlignment > layout.sectionAlignment)
    Damaged("a file alignment above 64 KiB or above its section alignment");
  return layout;
}

// The file offset of `size` bytes at `rva`, inside one section's raw data.
size_t OffsetOfRva(const Bytes& bytes, const Layout& layout, uint32_t rva, uint32_t size) {
  for (int i = 0; i < layout.sectionCount; ++i) {
    const size_t header = layout.Section(i);
    const uint32_t address = Read32(bytes, header + 12);
    const uint32_t rawSize = Read32(bytes, header + 16);
    const uint32_t rawOffset = Read32(bytes, header + 20);
    if (rva < address || uint64_t{rva} - address >= rawSize) continue;
    const uint64_t offset = uint64_t{rawOffset} + (rva - address);
    if (uint64_t{rva} - address + size > rawSize || offset + size > bytes.size()) break;
    return static_cast<size_t>(offset);
  }
  Damaged("a resource outside its sections");
}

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

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Directory order: names first, in ascending order without regard to case, then numbers ascending.
bool Before(const ResourceId& a, const ResourceId& b) {
  if (a.isName != b.isName) return a.isName;
  if (!a.isName) return a.number < b.number;
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [](char16_t x, char16_t y) { return Upper(x) < Upper(y); });
}

// The resource section: the three directory levels, the data entries, the names, then the data.
class ResourceWriter {
 public:
  explicit ResourceWriter(const std::vector<Resource>& resources) : resources_(resources) {
    for (size_t i = 0; i < resources.size(); ++i) Add(resources[i], i);
  }

  Bytes Write(uint32_t sectionRva) {
    // Offsets first: directories, then data entries, then names, then the data itself.
    uint32_t offset = DirectorySize(types_.size());
    for (Type& type : types_) {
      type.offset = offset;
      offset += DirectorySize(type.names.size());
    }
    for (Type& type : types_)
      for (Name& name : type.names) {
        name.offset = offset;
        offset += DirectorySize(name.languages.size());
      }
    std::vector<uint32_t> entryOffsets(resources_.size());
    for (Type& type : types_)
      for (Name& name : type.names)
        for (size_t index : name.languages) {
          entryOffsets[index] = offset;
          offset += 16;
        }
    std::map<std::u16string, uint32_t> nameOffsets;
    const auto placeName = [&](const ResourceId& id) {
      if (id.isName && !nameOffsets.count(id.name)) {
        nameOffsets[id.name] = offset;
        offset += static_cast<uint32_t>(2 + 2 * id.name.size());
      }
    };
    for (Type& type : types_) {
      placeName(type.id);
      for (Name& name : type.names) placeName(name.id);
    }
    std::vector<uint32_t> dataOffsets(resources_.size());
    for (size_t i = 0; i < resources_.size(); ++i) {
      offset = static_cast<uint32_t>(AlignUp(offset, 8));
      dataOffsets[i] = offset;
      offset += static_cast<uint32_t>(resources_[i].data.size());
    }

    Bytes out(offset, 0);
    const auto idField = [&](const ResourceId& id) { return id.isName ? (0x80000000u | nameOffsets[id.name]) : id.number; };
    const auto directory = [&](uint32_t at, size_t named, size_t numbered) {
      SetLittle16(out, at + 12, static_cast<uint32_t>(named));
      SetLittle16(out, at + 14, static_cast<uint32_t>(numbered));
    };
    directory(0, Named(types_), types_.size() - Named(types_));
    for (size_t t = 0; t < types_.size(); ++t) {
      SetLittle32(out, 16 + 8 * t, idField(types_[t].id));
      SetLittle32(out, 16 + 8 * t + 4, 0x80000000u | types_[t].offset);
      const Type& type = types_[t];
      directory(type.offset, Named(type.names), type.names.size() - Named(type.names));
      for (size_t n = 0; n < type.names.size(); ++n) {
        const Name& name = type.names[n];
        SetLittle32(out, type.offset + 16 + 8 * n, idField(name.id));
        SetLittle32(out, type.offset + 16 + 8 * n + 4, 0x80000000u | name.offset);
        directory(name.offset, 0, name.languages.size());
        for (size_t l = 0; l < name.languages.size(); ++l) {
          const size_t index = name.languages[l];
          SetLittle32(out, name.offset + 16 + 8 * l, resources_[index].language);
          SetLittle32(out, name.offset + 16 + 8 * l + 4, entryOffsets[index]);
          SetLittle32(out, entryOffsets[index], sectionRva + dataOffsets[index]);
          SetLittle32(out, entryOffsets[index] + 4, static_cast<uint32_t>(resources_[index].data.size()));
          SetLittle32(out, entryOffsets[index] + 8, resources_[index].codePage);
        }
      }
    }
    for (const auto& [text, at] : nameOffsets) {
      SetLittle16(out, at, static_cast<uint32_t>(text.size()));
      for (size_t i = 0; i < text.size(); ++i) SetLittle16(out, at + 2 + 2 * i, text[i]);
    }
    for (size_t i = 0; i < resources_.size(); ++i)
      std::copy(resources_[i].data.begin(), resources_[i].data.end(), out.begin() + dataOffsets[i]);
    return out;
  }

 private:
  struct Name {
    ResourceId id;
    std::vector<size_t> languages;  // indexes into resources_, by language
    uint32_t offset = 0;
  };
  struct Type {
    ResourceId id;
    std::vector<Name> names;
    uint32_t offset = 0;
  };

  void Add(const Resource& resource, size_t index) {
    auto type = std::find_if(types_.begin(), types_.end(), [&](const Type& t) { return t.id == resource.type; });
    if (type == types_.end()) {
      auto at = std::find_if(types_.begin(), types_.end(), [&](const Type& t) { return Before(resource.type, t.id); });
      type = types_.insert(at, Type{resource.type, {}, 0});
    }
    auto name = std::find_if(type->names.begin(), type->names.end(), [&](const Name& n) { return n.id == resource.name; });
    if (name == type->names.end()) {
      auto at = std::find_if(type->names.begin(), type->names.end(), [&](const Name& n) { return Before(resource.name, n.id); });
      name = type->names.insert(at, Name{resource.name, {}, 0});
    }
    auto language = std::find_if(name->languages.begin(), name->languages.end(),
                                 [&](size_t other) { return resource.language < resources_[other].language; });
    name->languages.insert(language, index);
  }

  template <typename Entries>
  static size_t Named(const Entries& entries) {
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.id.isName; }));
  }
  static uint32_t DirectorySize(size_t entries) { return static_cast<uint32_t>(16 + 8 * entries); }

  const std::vector<Resource>& resources_;
  std::vector<Type> types_;
};

// One entry of the section table.
struct Section {
  size_t header;  // where the entry is in the file
  uint32_t virtualSize;
  uint32_t address;
  uint32_t rawSize;
  uint32_t rawOffset;

  uint64_t AddressEnd() const { return uint64_t{address} + std::max(virtualSize, rawSize); }
  uint64_t RawEnd() const { return uint64_t{rawOffset} + rawSize; }
  std::string Name(const Bytes& bytes) const {
    std::string name;
    for (size_t i = 0; i < 8 && bytes[header + i] >= 0x20 && bytes[header + i] < 0x7F; ++i)
      name += static_cast<char>(bytes[header + i]);
    return name;
  }
};

std::vector<Section> ReadSections(const Bytes& bytes, const Layout& layout) {
  std::vector<Section> sections;
  for (int i = 0; i < layout.sectionCount; ++i) {
    const size_t header = layout.Section(i);
    sections.push_back({header, Read32(bytes, header + 8), Read32(bytes, header + 12), Read32(bytes, header + 16),
                        Read32(bytes, header + 20)});
  }
  return sections;
}

void WriteSection(Bytes& bytes, const Section& section) {
  SetLittle32(bytes, section.header + 8, section.virtualSize);
  SetLittle32(bytes, section.header + 12, section.address);
  SetLittle32(bytes, section.header + 16, section.rawSize);
  SetLittle32(bytes, section.header + 20, section.rawOffset);
}

// A signature covers the file as it was: drop it and what holds it.
void DropCertificate(Bytes& out, const Layout& layout) {
  const uint32_t offset = layout.DirectoryRva(kCertificateDirectory, out);
  const uint32_t size = layout.DirectorySize(kCertificateDirectory, out);
  if (offset == 0 || size == 0) return;
  if (uint64_t{offset} + size != out.size()) Damaged("a signature that is not at its end");
  // The headers are written after the file is cut at the signature.
  if (offset < layout.Section(layout.sectionCount)) Damaged("a signature over its headers");
  out.resize(offset);
  SetLittle32(out, layout.directories + 8 * kCertificateDirectory, 0);
  SetLittle32(out, layout.directories + 8 * kCertificateDirectory + 4, 0);
}

// The resource section for `resources` at `address`, refused before it is laid out when it could not fit
// in the 32-bit address space that remains above it (resource sizes and offsets are 32-bit too).
Bytes ResourceSection(const std::vector<Resource>& resources, uint64_t address, const Layout& layout) {
  uint64_t dataSize = 0;
  for (const Resource& resource : resources) dataSize += resource.data.size() + 64;
  if (address + AlignUp(dataSize, layout.sectionAlignment) > 0xFFFFFFFFu)
    Damaged("sections that leave no address space for its resources");
  return ResourceWriter(resources).Write(static_cast<uint32_t>(address));
}

void PointResourceDirectory(Bytes& out, const Layout& layout, uint32_t address, size_t size) {
  SetLittle32(out, layout.directories + 8 * kResourceDirectory, address);
  SetLittle32(out, layout.directories + 8 * kResourceDirectory + 4, static_cast<uint32_t>(size));
}

void AddToInitializedData(Bytes& out, const Layout& layout, uint32_t grownBy) {
  SetLittle32(out, layout.optionalOffset + 8, Read32(out, layout.optionalOffset + 8) + grownBy);
}

// An image without resources gets a section for them after its last one.
void AppendResourceSection(Bytes& out, const Layout& layout, const std::vector<Section>& sections,
                           const std::vector<Resource>& resources) {
  uint64_t endOfImage = 0;
  uint64_t endOfSections = 0;
  uint64_t firstRawData = out.size();
  for (const Section& section : sections) {
    endOfImage = std::max(endOfImage, section.AddressEnd());
    if (section.rawSize == 0) continue;
    endOfSections = std::max(endOfSections, section.RawEnd());
    firstRawData = std::min<uint64_t>(firstRawData, section.rawOffset);
  }
  const size_t newHeader = layout.Section(layout.sectionCount);
  if (newHeader + kSectionHeaderSize > std::min<uint64_t>(layout.sizeOfHeaders, firstRawData))
    Damaged("no room in its headers for another section");

  const uint64_t sectionRva = AlignUp(endOfImage, layout.sectionAlignment);
  const Bytes section = ResourceSection(resources, sectionRva, layout);
  const uint64_t rawOffset = AlignUp(std::max<uint64_t>(out.size(), endOfSections), layout.fileAlignment);
  const uint64_t rawSize = AlignUp(section.size(), layout.fileAlignment);
  if (rawOffset + rawSize > 0xFFFFFFFFu) Damaged("a file that would reach 4 GiB");
  out.resize(rawOffset, 0);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(uint64_t{rawOffset} + rawSize, 0);

  const char name[8] = {'.', 'k', 'e', 'l', 'r', 's', 'r', 'c'};
  std::copy(name, name + 8, out.begin() + static_cast<ptrdiff_t>(newHeader));
  WriteSection(out, {newHeader, static_cast<uint32_t>(section.size()), static_cast<uint32_t>(sectionRva),
                     static_cast<uint32_t>(rawSize), static_cast<uint32_t>(rawOffset)});
  for (size_t field = 24; field < 36; field += 4) SetLittle32(out, newHeader + field, 0);
  SetLittle32(out, newHeader + 36, kSectionInitializedData | kSectionRead);

  SetLittle16(out, layout.peOffset + 6, layout.sectionCount + 1u);
  AddToInitializedData(out, layout, static_cast<uint32_t>(rawSize));
  SetLittle32(out, layout.optionalOffset + 56,
          static_cast<uint32_t>(AlignUp(sectionRva + section.size(), layout.sectionAlignment)));
  PointResourceDirectory(out, layout, static_cast<uint32_t>(sectionRva), section.size());
}

// Everything at or after `from` is rewritten or moved, so nothing the program uses may be there: a data
// directory or the entry point leading there is refused, but for the resource directory, the certificate
// (a file offset) and the base relocations when they move with their section.
void RefuseReferencesFrom(const Bytes& out, const Layout& layout, uint64_t from, bool relocationsMove) {
  static const char* const kDirectoryNames[] = {
      "export table", "import table", "resources", "exception table",
      "certificate", "base relocations", "debug data", "architecture data",
      "global pointer", "thread-local data", "load configuration", "bound imports",
      "import addresses", "delayed imports", "runtime header", "reserved directory"};
  for (int d = 0; d < 16 && layout.HasDirectory(d); ++d) {
    if (d == kResourceDirectory || d == kCertificateDirectory || (d == kRelocationDirectory && relocationsMove))
      continue;
    const uint32_t rva = layout.DirectoryRva(d, out);
    if (rva != 0 && layout.DirectorySize(d, out) != 0 && rva >= from)
      Damaged(std::string("its ") + kDirectoryNames[d] + " in or after its resource section");
  }
  if (Read32(out, layout.optionalOffset + 16) >= from) Damaged("its entry point in or after its resource section");
}

// The resource section rewritten in place: same address and file offset, its new size. The sections
// after it move up by what it grew, and only the base relocations can: they are found through their
// directory alone and hold no address of their own. Anything else after the resources is refused.
void ReplaceResourceSection(Bytes& out, const Layout& layout, const std::vector<Section>& sections, size_t index,
                            const std::vector<Resource>& resources) {
  Section own = sections[index];
  // The headers are written after the file is cut at the resource section.
  if (own.rawOffset < layout.Section(layout.sectionCount)) Damaged("a resource section inside its headers");
  const bool hasRelocations = layout.HasDirectory(kRelocationDirectory);
  const uint32_t relocationRva = hasRelocations ? layout.DirectoryRva(kRelocationDirectory, out) : 0;
  const uint32_t relocationSize = hasRelocations ? layout.DirectorySize(kRelocationDirectory, out) : 0;
  std::optional<Section> relocations;
  for (size_t i = index + 1; i < sections.size(); ++i) {
    const Section& later = sections[i];
    if (relocations || later.address != relocationRva || relocationSize == 0 || relocationSize > later.rawSize)
      Damaged("its resource section is followed by section \"" + later.Name(out) + "\", which kelpack cannot move");
    relocations = later;
  }
  for (size_t i = 0; i < index; ++i)
    if (sections[i].AddressEnd() > own.address || (sections[i].rawSize != 0 && sections[i].RawEnd() > own.rawOffset))
      Damaged("a section that overlaps its resource section");
  if (relocations && (relocations->address < own.AddressEnd() || relocations->rawOffset < own.RawEnd()))
    Damaged("base relocations that overlap its resource section");
  RefuseReferencesFrom(out, layout, own.address, relocations.has_value());

  const Bytes section = ResourceSection(resources, own.address, layout);
  const Bytes relocationBytes = relocations ? Bytes(out.begin() + relocations->rawOffset,
                                                    out.begin() + static_cast<ptrdiff_t>(relocations->RawEnd()))
                                            : Bytes{};
  const uint64_t rawSize = AlignUp(section.size(), layout.fileAlignment);
  if (own.rawOffset + rawSize + relocationBytes.size() > 0xFFFFFFFFu) Damaged("a file that would reach 4 GiB");
  const uint32_t oldRawSize = own.rawSize;
  own.virtualSize = static_cast<uint32_t>(section.size());
  own.rawSize = static_cast<uint32_t>(rawSize);
  Section last = own;
  if (relocations) {
    const uint64_t address = AlignUp(own.AddressEnd(), layout.sectionAlignment);
    if (address + AlignUp(std::max(relocations->virtualSize, relocations->rawSize), layout.sectionAlignment) >
        0xFFFFFFFFu)
      Damaged("sections that leave no address space for its resources");
    relocations->address = static_cast<uint32_t>(address);
    relocations->rawOffset = static_cast<uint32_t>(own.RawEnd());
    last = *relocations;
  }

  out.resize(own.rawOffset);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(own.RawEnd(), 0);
  out.insert(out.end(), relocationBytes.begin(), relocationBytes.end());
  WriteSection(out, own);
  if (relocations) {
    WriteSection(out, *relocations);
    SetLittle32(out, layout.directories + 8 * kRelocationDirectory, relocations->address);
  }
  AddToInitializedData(out, layout, own.rawSize - oldRawSize);
  SetLittle32(out, layout.optionalOffset + 56, static_cast<uint32_t>(AlignUp(last.AddressEnd(), layout.sectionAlignment)));
  PointResourceDirectory(out, layout, own.address, section.size());
}

}  // namespace

std::string ResourceId::Text() const {
  if (!isName) return std::to_string(number);
  std::string text;
  for (char16_t c : name) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}

PeImage ParsePeImage(std::vector<uint8_t> bytes) {
  const Layout layout = ReadLayout(bytes);
  PeImage image;
  image.machine = Read16(bytes, layout.peOffset + 4);
  image.characteristics = Read16(bytes, layout.peOffset + 22);
  image.is64 = Read16(bytes, layout.optionalOffset) == 0x20B;
  image.bytes = std::move(bytes);
  return image;
}

std::vector<Resource> ReadResources(const PeImage& image) {
  const Layout layout = ReadLayout(image.bytes);
  return ResourceReader(image.bytes, layout).Read();
}

uint32_t PeChecksum(const std::vector<uint8_t>& bytes, size_t checksumOffset) {
  uint64_t sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    sum += static_cast<uint32_t>(bytes[i] | bytes[i + 1] << 8);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  if (bytes.size() % 2) sum += bytes.back();
  sum = (sum & 0xFFFF) + (sum >> 16);
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + bytes.size());
}

std::vector<uint8_t> WithResources(const PeImage& image, const std::vector<Resource>& resources) {
  Bytes out = image.bytes;
  const Layout layout = ReadLayout(out);
  DropCertificate(out, layout);
  const std::vector<Section> sections = ReadSections(out, layout);
  uint64_t endOfSections = 0;
  for (const Section& section : sections)
    if (section.rawSize != 0) endOfSections = std::max(endOfSections, section.RawEnd());
  if (endOfSections > out.size()) Damaged("a section that runs past the end of the file");
  if (out.size() > AlignUp(endOfSections, layout.fileAlignment)) Damaged("data after its last section");

  const uint32_t resourceRva = layout.DirectoryRva(kResourceDirectory, out);
  if (resourceRva == 0 || layout.DirectorySize(kResourceDirectory, out) == 0) {
    AppendResourceSection(out, layout, sections, resources);
  } else {
    const auto own = std::find_if(sections.begin(), sections.end(),
                                  [&](const Section& section) { return section.address == resourceRva; });
    if (own == sections.end() || own->rawSize == 0) Damaged("resources that do not start a section of their own");
    ReplaceResourceSection(out, layout, sections, static_cast<size_t>(own - sections.begin()), resources);
  }
  SetLittle32(out, layout.checksumOffset, PeChecksum(out, layout.checksumOffset));
  return out;
}
