/*
 * Builds the bytes of a resource section from a list of resources. ResourceWriter first sorts the
 * resources into a tree of types, names and lists of resource indexes by language (Add). It then
 * gives every directory, data entry, name string and data block its offset (Place), and only then
 * writes them into a zeroed buffer of the final size (Write). The layout does not depend on the
 * section's address, so the two free functions, each building its own writer, agree on every
 * offset for the same resources; only the data entries' addresses use sectionRva.
 */
#include "image/resource_section.h"

#include <algorithm>
#include <map>

#include "image/pe_layout.h"
#include "support/little_endian.h"

namespace {

using pe::AlignUp;
using Bytes = std::vector<uint8_t>;

// Folds only ASCII a to z; any other unit, non-ASCII letters included, compares by its raw value.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Directory order: names first, in ascending order without regard to case, then numbers ascending.
bool Before(const ResourceId& a, const ResourceId& b) {
  if (a.isName != b.isName) return a.isName;
  if (!a.isName) return a.number < b.number;
  // Example: "abc" against "ABD" compares as "ABC" < "ABD", and a name that is a prefix of another
  // sorts first.
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [](char16_t x, char16_t y) { return Upper(x) < Upper(y); });
}

// The resource section: the three directory levels, the data entries, the names, then the data.
class ResourceWriter {
 public:
  // resources_ keeps a reference to the caller's vector, so the writer must not outlive it; each
  // free function below uses its writer within one expression. Every Add runs before Place,
  // because the offsets depend on the final counts at every level.
  explicit ResourceWriter(const std::vector<Resource>& resources) : resources_(resources) {
    for (size_t i = 0; i < resources.size(); ++i) Add(resources[i], i);
    Place();
  }

  // index must be below the number of resources; the offset counts from the section's start and
  // needs no section address.
  uint32_t EntryOffset(size_t index) const { return entryOffsets_[index]; }

  Bytes Write(uint32_t sectionRva) const {
    Bytes out(size_, 0);
    // A named id's field is its string's offset with the top bit set; nameOffsets_ holds every
    // type and name string, because Place places them all.
    const auto idField = [&](const ResourceId& id) {
      return id.isName ? (0x80000000u | nameOffsets_.at(id.name)) : id.number;
    };
    // Fills only a directory's two counts, at bytes 12 and 14 of its 16-byte header; the other
    // header fields stay zero from the buffer.
    const auto directory = [&](uint32_t at, size_t named, size_t numbered) {
      SetLittle16(out, at + 12, static_cast<uint32_t>(named));
      SetLittle16(out, at + 14, static_cast<uint32_t>(numbered));
    };
    directory(0, Named(types_), types_.size() - Named(types_));
    for (size_t t = 0; t < types_.size(); ++t) {
      SetLittle32(out, 16 + 8 * t, idField(types_[t].id));
      // The top bit marks an entry that leads to a subdirectory rather than to a data entry.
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
          // Language entries point at a data entry without the top bit: these are the tree's
          // leaves.
          SetLittle32(out, name.offset + 16 + 8 * l + 4, entryOffsets_[index]);
          // Each data entry is filled here, once per resource, as its language entry is visited:
          // the data's address, its size, its code page, and four bytes left zero.
          SetLittle32(out, entryOffsets_[index], sectionRva + dataOffsets_[index]);
          SetLittle32(out, entryOffsets_[index] + 4, static_cast<uint32_t>(resources_[index].data.size()));
          SetLittle32(out, entryOffsets_[index] + 8, resources_[index].codePage);
        }
      }
    }
    // A name is a 16-bit count of UTF-16 units followed by the units, with no terminating zero; a
    // string shared by several ids is written once.
    for (const auto& [text, at] : nameOffsets_) {
      SetLittle16(out, at, static_cast<uint32_t>(text.size()));
      for (size_t i = 0; i < text.size(); ++i) SetLittle16(out, at + 2 + 2 * i, text[i]);
    }
    for (size_t i = 0; i < resources_.size(); ++i)
      std::copy(resources_[i].data.begin(), resources_[i].data.end(), out.begin() + dataOffsets_[i]);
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

  // Offsets first: directories, then data entries, then names, then the data itself, in the order of
  // the resources.
  void Place() {
    // Example for one resource with a numbered type and name: the root takes 16 + 8 = 24 bytes,
    // its type directory 24 to 48, the name directory 48 to 72, the data entry 72 to 88; there are
    // no strings, and the data starts at AlignUp(88, 8) = 88.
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
    entryOffsets_.resize(resources_.size());
    for (Type& type : types_)
      for (Name& name : type.names)
        for (size_t index : name.languages) {
          // Data entries take 16 bytes each and follow the tree's order, not the resources' order.
          entryOffsets_[index] = offset;
          offset += 16;
        }
    const auto placeName = [&](const ResourceId& id) {
      // The count check places a repeated string only once, at its first place in tree order;
      // strings are not aligned, and each takes 2 bytes plus 2 per unit.
      if (id.isName && !nameOffsets_.count(id.name)) {
        nameOffsets_[id.name] = offset;
        offset += static_cast<uint32_t>(2 + 2 * id.name.size());
      }
    };
    for (Type& type : types_) {
      placeName(type.id);
      for (Name& name : type.names) placeName(name.id);
    }
    dataOffsets_.resize(resources_.size());
    for (size_t i = 0; i < resources_.size(); ++i) {
      // Each data block starts on an 8-byte boundary. Blocks follow the resources' order, so the
      // last resource's block ends the section, and an empty last resource's block starts exactly
      // at size_.
      offset = static_cast<uint32_t>(AlignUp(offset, 8));
      dataOffsets_[i] = offset;
      offset += static_cast<uint32_t>(resources_[i].data.size());
    }
    size_ = offset;
  }

  void Add(const Resource& resource, size_t index) {
    // Types and names are kept sorted by Before as they are inserted, so each level is already in
    // directory order when Place runs; an id seen again joins its existing node.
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
    // Inserting before the first larger language keeps the list ascending and keeps resources of
    // equal language in input order; a repeated type, name and language still gets an entry of its
    // own.
    auto language = std::find_if(name->languages.begin(), name->languages.end(),
                                 [&](size_t other) { return resource.language < resources_[other].language; });
    name->languages.insert(language, index);
  }

  template <typename Entries>
  static size_t Named(const Entries& entries) {
    // Counts the entries with names; since names sort first, the remaining entries are the
    // numbered ones.
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.id.isName; }));
  }
  // A 16-byte header plus 8 bytes per entry.
  static uint32_t DirectorySize(size_t entries) { return static_cast<uint32_t>(16 + 8 * entries); }

  const std::vector<Resource>& resources_;
  std::vector<Type> types_;
  std::vector<uint32_t> entryOffsets_;  // by resource
  // Keyed by the string itself, so equal type and name strings share one offset; the map's order
  // plays no part in placement.
  std::map<std::u16string, uint32_t> nameOffsets_;
  std::vector<uint32_t> dataOffsets_;  // by resource
  uint32_t size_ = 0;
};

}  // namespace

std::vector<uint8_t> ResourceSectionBytes(const std::vector<Resource>& resources, uint32_t sectionRva) {
  return ResourceWriter(resources).Write(sectionRva);
}

// Rebuilds the same layout as ResourceSectionBytes, so the offset matches those bytes for the same
// resources.
uint32_t ResourceDataEntryOffset(const std::vector<Resource>& resources, size_t index) {
  return ResourceWriter(resources).EntryOffset(index);
}
