/*
 * Turns a KelExe launcher stub into a launcher that carries a payload, and reads that payload
 * back. MakeLauncher parses the stub's PE image and reads its resource list. It requires the
 * dialog AUTO_IST and no existing EXE_DATA resource, appends the payload as EXE_DATA number 1, and
 * can swap the G_ICON icon group for the images of an .ico file. It then rebuilds the image with
 * WithResources, so this file only edits the resource list.
 */
#include "packer/launcher_image.h"

#include <algorithm>

namespace {

using Bytes = std::vector<uint8_t>;

const ResourceId kPayloadType = ResourceId::Name("EXE_DATA");
const ResourceId kIconGroup = ResourceId::Name("G_ICON");
// This is the standard Windows resource type number for dialogs.
constexpr uint16_t kResourceDialog = 5;
constexpr size_t kIconDirectoryEntry = 16;  // in a file
// A group entry keeps the first 12 bytes of a file entry, and a 2-byte resource id replaces the
// 4-byte file offset.
constexpr size_t kGroupEntry = 14;           // in a group resource

// These reads do no bounds checks, so callers check lengths first.
uint16_t Little16(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
uint32_t Little32(const Bytes& bytes, size_t at) { return Little16(bytes, at) | static_cast<uint32_t>(Little16(bytes, at + 2)) << 16; }
void Put16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

bool IsPayload(const Resource& resource) { return resource.type == kPayloadType && resource.name == ResourceId::Number(1); }

// The icon ids that a group resource lists.
std::vector<uint16_t> GroupMembers(const Bytes& group) {
  std::vector<uint16_t> ids;
  if (group.size() < 6) return ids;
  const size_t count = Little16(group, 4);
  // The loop stops at the declared count or at the first entry that would run past the end, so a
  // 20-byte group yields one id, read at offset 12 of its 14-byte entry.
  for (size_t i = 0; i < count && 6 + (i + 1) * kGroupEntry <= group.size(); ++i)
    ids.push_back(Little16(group, 6 + i * kGroupEntry + 12));
  return ids;
}

// Replaces the G_ICON group and its images by those of an .ico file.
void ReplaceIcon(std::vector<Resource>& resources, const Bytes& file) {
  // An .ico header is 6 bytes: reserved 0, type 1, then a nonzero image count.
  if (file.size() < 6 || Little16(file, 0) != 0 || Little16(file, 2) != 1 || Little16(file, 4) == 0)
    throw KelpackError("the icon file is not an icon (.ico)");
  const size_t count = Little16(file, 4);
  // The directory must fit, so two images need 6 + 2 * 16 = 38 bytes.
  if (6 + count * kIconDirectoryEntry > file.size()) throw KelpackError("the icon file is cut short");

  // The new resources take the old group's language, or 0 if there is no G_ICON; if there are
  // several groups, the last one wins.
  uint16_t language = 0;
  std::vector<uint16_t> oldImages;
  for (const Resource& resource : resources)
    if (resource.type == ResourceId::Number(kResourceGroupIcon) && resource.name == kIconGroup) {
      language = resource.language;
      oldImages = GroupMembers(resource.data);
    }
  // Only icon images that the old group listed are removed, so numbered icons used by other groups
  // remain.
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [&](const Resource& r) {
                                   const bool image = r.type == ResourceId::Number(kResourceIcon) && !r.name.isName &&
                                                      std::count(oldImages.begin(), oldImages.end(), r.name.number);
                                   return image || (r.type == ResourceId::Number(kResourceGroupIcon) && r.name == kIconGroup);
                                 }),
                  resources.end());
  // New ids start above the highest remaining numbered icon; with icons 1 and 7 left, the first
  // new image gets 8.
  uint16_t nextId = 1;
  for (const Resource& r : resources)
    if (r.type == ResourceId::Number(kResourceIcon) && !r.name.isName) nextId = std::max<uint16_t>(nextId, r.name.number + 1);

  Bytes group;
  Put16(group, 0);
  Put16(group, 1);
  Put16(group, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 6 + i * kIconDirectoryEntry;
    const uint32_t size = Little32(file, entry + 8);
    const uint32_t offset = Little32(file, entry + 12);
    // The sum is taken in 64 bits so that offset plus size cannot wrap, and empty images are
    // refused.
    if (uint64_t{offset} + size > file.size() || size == 0) throw KelpackError("the icon file is cut short");
    const uint16_t id = static_cast<uint16_t>(nextId + i);
    resources.push_back({ResourceId::Number(kResourceIcon), ResourceId::Number(id), language, 0,
                         Bytes(file.begin() + offset, file.begin() + offset + size)});
    group.insert(group.end(), file.begin() + static_cast<ptrdiff_t>(entry), file.begin() + static_cast<ptrdiff_t>(entry + 12));
    Put16(group, id);
  }
  resources.push_back({ResourceId::Number(kResourceGroupIcon), kIconGroup, language, 0, group});
}

}  // namespace

bool LooksLikeExecutable(const Bytes& bytes) { return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z'; }

Bytes MakeLauncher(const Bytes& stub, const Bytes& payload, const std::optional<Bytes>& icon) {
  const PeImage image = ParsePeImage(stub);
  std::vector<Resource> resources = ReadResources(image);
  const bool isLauncher = std::any_of(resources.begin(), resources.end(), [](const Resource& r) {
    return r.type == ResourceId::Number(kResourceDialog) && r.name == ResourceId::Name("AUTO_IST");
  });
  if (!isLauncher) throw KelpackError("the stub is not a KelExe launcher (it has no dialog AUTO_IST)");
  if (std::any_of(resources.begin(), resources.end(), IsPayload))
    throw KelpackError("the stub already carries a payload (EXE_DATA); start from kelexe itself");
  resources.push_back({kPayloadType, ResourceId::Number(1), 0, 0, payload});
  if (icon) ReplaceIcon(resources, *icon);
  return WithResources(image, resources);
}

std::optional<Bytes> LauncherPayload(const Bytes& executable) {
  // The first EXE_DATA number 1 found is returned, moved out of the temporary resource list.
  for (Resource& resource : ReadResources(ParsePeImage(executable)))
    if (IsPayload(resource)) return std::move(resource.data);
  return std::nullopt;
}
