#include "image/launcher_image.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "image/payload_tail.h"
#include "image/pe_layout.h"
#include "image/pe_checksum.h"
#include "image/resource_reader.h"
#include "image/resource_rewrite.h"
#include "image/resource_section.h"
#include "image/split_image.h"
#include "image/version_resource.h"
#include "support/file_io.h"
#include "support/little_endian.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The payload goes from its file to the launcher's through a buffer of this size.
constexpr uint64_t kPayloadPiece = 1 << 20;

const ResourceId kPayloadType = ResourceId::Name("EXE_DATA");
const ResourceId kIconGroup = ResourceId::Name("G_ICON");
constexpr uint16_t kResourceDialog = 5;
constexpr uint16_t kResourceManifest = 24;
constexpr size_t kGroupEntry = 14;  // in a group resource
constexpr uint16_t kResourceData = 10;  // RT_RCDATA
const ResourceId kStubAbilitiesName = ResourceId::Name(kStubAbilitiesResource);
const ResourceId kLaunchOptionsName = ResourceId::Name(kLaunchOptionsResource);
const ResourceId kTitleName = ResourceId::Name(kTitleResource);
const ResourceId kLanguageName = ResourceId::Name(kLanguageResource);
const ResourceId kTextsName = ResourceId::Name(kTextsResource);
const ResourceId kTailName = ResourceId::Name(kTailResource);

bool IsData(const Resource& resource, const ResourceId& name) {
  return resource.type == ResourceId::Number(kResourceData) && resource.name == name;
}

bool IsPayload(const Resource& resource) { return resource.type == kPayloadType && resource.name == ResourceId::Number(1); }

// The icon ids that a group resource lists.
std::vector<uint16_t> GroupMembers(const Bytes& group) {
  std::vector<uint16_t> ids;
  if (group.size() < 6) return ids;
  const size_t count = Little16(group, 4);
  for (size_t i = 0; i < count && 6 + (i + 1) * kGroupEntry <= group.size(); ++i)
    ids.push_back(Little16(group, 6 + i * kGroupEntry + 12));
  return ids;
}

// Replaces the G_ICON group and its images by those of an icon file.
void ReplaceIcon(std::vector<Resource>& resources, const std::vector<IconImage>& icon) {
  uint16_t language = 0;
  std::vector<uint16_t> oldImages;
  for (const Resource& resource : resources)
    if (resource.type == ResourceId::Number(kResourceGroupIcon) && resource.name == kIconGroup) {
      language = resource.language;
      oldImages = GroupMembers(resource.data);
    }
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [&](const Resource& r) {
                                   const bool image = r.type == ResourceId::Number(kResourceIcon) && !r.name.isName &&
                                                      std::count(oldImages.begin(), oldImages.end(), r.name.number);
                                   return image || (r.type == ResourceId::Number(kResourceGroupIcon) && r.name == kIconGroup);
                                 }),
                  resources.end());
  uint16_t nextId = 1;
  for (const Resource& r : resources)
    if (r.type == ResourceId::Number(kResourceIcon) && !r.name.isName) nextId = std::max<uint16_t>(nextId, r.name.number + 1);

  Bytes group;
  AppendLittle16(group, 0);
  AppendLittle16(group, 1);
  AppendLittle16(group, static_cast<uint32_t>(icon.size()));
  for (const IconImage& image : icon) {
    const uint16_t id = nextId++;
    resources.push_back({ResourceId::Number(kResourceIcon), ResourceId::Number(id), language, 0, image.data});
    group.insert(group.end(), image.entry.begin(), image.entry.end());
    AppendLittle16(group, id);
  }
  resources.push_back({ResourceId::Number(kResourceGroupIcon), kIconGroup, language, 0, group});
}

// Windows reads a file's version from its RT_VERSION 1 in whichever language it prefers: every
// language of the stub's own goes, so that none of them can show through.
void ReplaceVersion(std::vector<Resource>& resources, const Bytes& version) {
  std::erase_if(resources, [](const Resource& r) {
    return r.type == ResourceId::Number(kResourceVersion) && r.name == ResourceId::Number(1);
  });
  resources.push_back({ResourceId::Number(kResourceVersion), ResourceId::Number(1), kVersionLanguage, 0, version});
}

// Only the level attribute changes, so that the rest of the stub's manifest (its compatibility and
// common controls) stays exactly as its makers wrote it. False when the manifest asks for no asInvoker.
bool RaiseLevel(Bytes& manifest) {
  for (const std::string quote : {"\"", "'"}) {
    const std::string from = "level=" + quote + "asInvoker" + quote;
    const std::string to = "level=" + quote + "requireAdministrator" + quote;
    const auto at = std::search(manifest.begin(), manifest.end(), from.begin(), from.end());
    if (at == manifest.end()) continue;
    manifest.insert(manifest.erase(at, at + static_cast<ptrdiff_t>(from.size())), to.begin(), to.end());
    return true;
  }
  return false;
}

void RequireAdministrator(std::vector<Resource>& resources) {
  bool any = false;
  bool all = true;
  for (Resource& r : resources)
    if (r.type == ResourceId::Number(kResourceManifest) && r.name == ResourceId::Number(1)) {
      any = true;
      all = RaiseLevel(r.data) && all;
    }
  if (!any) throw KelpackError("the stub has no manifest (RT_MANIFEST 1) for --admin to change");
  if (!all)
    throw KelpackError("the stub's manifest asks for no level asInvoker for --admin to replace by "
                       "requireAdministrator");
}

// The stub's resources as the launcher carries them, but its payload's.
std::vector<Resource> LauncherResourcesOf(const PeImage& image, const LauncherResources& changes) {
  std::vector<Resource> resources = ReadResources(image);
  const bool isLauncher = std::any_of(resources.begin(), resources.end(), [](const Resource& r) {
    return r.type == ResourceId::Number(kResourceDialog) && r.name == ResourceId::Name("AUTO_IST");
  });
  if (!isLauncher) throw KelpackError("the stub is not a KelExe launcher (it has no dialog AUTO_IST)");
  if (std::any_of(resources.begin(), resources.end(), IsPayload))
    throw KelpackError("the stub already carries a payload (EXE_DATA); start from kelexe itself");
  if (changes.icon) ReplaceIcon(resources, *changes.icon);
  if (changes.version) ReplaceVersion(resources, *changes.version);
  if (changes.requireAdministrator) RequireAdministrator(resources);
  // What the publisher chose, in the language of the dialog: a stub's own choices never show through,
  // so that the launcher does what kelpack says it does.
  std::erase_if(resources, [](const Resource& r) {
    return IsData(r, kLaunchOptionsName) || IsData(r, kTitleName) || IsData(r, kLanguageName) || IsData(r, kTextsName) ||
           IsData(r, kTailName);
  });
  if (changes.launchOptions != 0) {
    Bytes options;
    AppendLittle16(options, changes.launchOptions);
    resources.push_back({ResourceId::Number(kResourceData), kLaunchOptionsName, kLanguageFrench, 0, options});
  }
  if (changes.title) {
    if (changes.title->empty() || changes.title->size() > size_t{kTitleMaxLength})
      throw KelpackError("a launcher's title holds 1 to " + std::to_string(kTitleMaxLength) + " UTF-16 units, not " +
                         std::to_string(changes.title->size()));
    Bytes title;
    for (char16_t unit : *changes.title) AppendLittle16(title, unit);
    resources.push_back({ResourceId::Number(kResourceData), kTitleName, kLanguageFrench, 0, title});
  }
  if (changes.language) {
    Bytes language;
    AppendLittle16(language, *changes.language);
    resources.push_back({ResourceId::Number(kResourceData), kLanguageName, kLanguageFrench, 0, language});
  }
  for (const auto& [language, texts] : changes.texts)
    resources.push_back({ResourceId::Number(kResourceData), kTextsName, language, 0, texts});
  return resources;
}

// The launcher laid out around its payload's data, which ends its resource section.
SplitImage LauncherAround(const Bytes& stub, uint64_t payloadSize, const LauncherResources& changes) {
  const PeImage image = ParsePeImage(stub);
  std::vector<Resource> resources = LauncherResourcesOf(image, changes);
  resources.push_back({kPayloadType, ResourceId::Number(1), 0, 0, {}});
  return GrowLastResource(WithResources(image, resources), ResourceDataEntryOffset(resources, resources.size() - 1),
                          payloadSize);
}

// The image of a launcher whose payload follows it, its KEL_TAIL saying where: the image's own size, which
// `start` does not change (a number of fixed width).
Bytes ImageBeforeTail(const Bytes& stub, const LauncherResources& changes, PayloadTail tail) {
  const PeImage image = ParsePeImage(stub);
  std::vector<Resource> resources = LauncherResourcesOf(image, changes);
  resources.push_back({ResourceId::Number(kResourceData), kTailName, kLanguageFrench, 0, {}});
  tail.start = 0;
  resources.back().data = TailResourceData(tail);
  Bytes out = WithResources(image, resources);
  tail.start = out.size();
  resources.back().data = TailResourceData(tail);
  out = WithResources(image, resources);
  const uint64_t file = out.size() + tail.volumes.at(0).size;
  if (file > kLargestTailLauncher)
    throw KelpackError("a launcher of " + std::to_string(file) +
                       " bytes would pass the largest file Windows starts as a program (4 GiB), with room for a "
                       "signature; use volumes");
  return out;
}

// Zero digests, one for each block of the tail's volumes: they make an image of the size the real ones make.
PayloadTail WithStandInDigests(PayloadTail tail) {
  uint64_t blocks = 0;
  for (const TailVolume& volume : tail.volumes) blocks += tail.BlocksOf(volume.size);
  tail.digests.assign(static_cast<size_t>(blocks) * kTailDigestSize, 0);
  return tail;
}

std::u16string VolumeName(const std::u16string& stem, size_t number) {
  const std::string digits = std::to_string(number);
  return stem + u"-" + std::u16string(digits.begin(), digits.end()) + u".kel";
}

// The payload read in order, in pieces, each handed on as it is read: the launcher's file and its volumes
// are written from one buffer, and a payload that ends too soon says how far into the whole it got.
class PayloadPieces {
 public:
  PayloadPieces(std::istream& in, uint64_t size)
      : in_(in), size_(size), piece_(static_cast<size_t>(std::min<uint64_t>(size, kPayloadPiece))) {}

  // Hands the next `count` bytes to `put`.
  template <typename Put>
  void Copy(uint64_t count, Put put) {
    for (uint64_t left = count; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece_.size()));
      in_.read(reinterpret_cast<char*>(piece_.data()), static_cast<std::streamsize>(n));
      if (static_cast<size_t>(in_.gcount()) != n)
        throw KelpackError((in_.bad() ? "reading the payload failed after " : "the payload ends after ") +
                           std::to_string(done_ + static_cast<uint64_t>(in_.gcount())) + " of its " +
                           std::to_string(size_) + " bytes");
      put(piece_.data(), n);
      done_ += n;
      left -= n;
    }
  }

 private:
  std::istream& in_;
  uint64_t size_;
  uint64_t done_ = 0;
  std::vector<uint8_t> piece_;
};

}  // namespace

bool LooksLikeExecutable(std::span<const uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z'; }

Bytes MakeLauncher(const Bytes& stub, const Bytes& payload, const LauncherResources& changes) {
  SplitImage launcher = LauncherAround(stub, payload.size(), changes);
  Bytes out = std::move(launcher.head);
  out.reserve(static_cast<size_t>(launcher.FileSize()));
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), launcher.tail.begin(), launcher.tail.end());
  SetLittle32(out, launcher.checksumOffset, PeChecksum(out, launcher.checksumOffset));
  return out;
}

LauncherSize LauncherSizeOf(const Bytes& stub, uint64_t payloadSize, const LauncherResources& changes) {
  const SplitImage launcher = LauncherAround(stub, payloadSize, changes);
  return {launcher.FileSize(), launcher.mappedSize};
}

namespace {

// Writes a launcher's bytes to a seekable `out`, summing its checksum as they pass; Finish puts the
// checksum into the headers once all is written.
class LauncherOut {
 public:
  LauncherOut(std::ostream& out, uint64_t size, size_t checksumOffset)
      : out_(out), size_(size), checksumOffset_(checksumOffset), checksum_(checksumOffset), start_(out.tellp()) {
    if (start_ == std::streampos(-1))
      throw KelpackError("a launcher is written only to an output that can seek: its checksum, known at its end, "
                         "goes back into its headers");
  }

  void Put(const uint8_t* bytes, size_t count) {
    checksum_.Add({bytes, count});
    out_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    if (!out_)
      throw KelpackError("writing the launcher failed after " + std::to_string(written_) + " of its " +
                         std::to_string(size_) + " bytes");
    written_ += count;
  }

  void Finish() {
    // The checksum covers the whole file: it goes into the headers once the rest is written.
    Bytes field(4);
    SetLittle32(field, 0, checksum_.Value());
    out_.seekp(start_ + static_cast<std::streamoff>(checksumOffset_));
    out_.write(reinterpret_cast<const char*>(field.data()), static_cast<std::streamsize>(field.size()));
    out_.seekp(start_ + static_cast<std::streamoff>(size_));
    out_.flush();
    if (!out_)
      throw KelpackError("writing the launcher's checksum failed, after all of its " + std::to_string(size_) +
                         " bytes");
  }

 private:
  std::ostream& out_;
  uint64_t size_;
  size_t checksumOffset_;
  RunningPeChecksum checksum_;
  std::streampos start_;
  uint64_t written_ = 0;
};

}  // namespace

LauncherSize WriteLauncher(const Bytes& stub, std::istream& payload, uint64_t payloadSize,
                           const LauncherResources& changes, std::ostream& out) {
  const SplitImage launcher = LauncherAround(stub, payloadSize, changes);
  LauncherOut writer(out, launcher.FileSize(), launcher.checksumOffset);
  const auto put = [&](const uint8_t* bytes, size_t count) { writer.Put(bytes, count); };
  put(launcher.head.data(), launcher.head.size());
  PayloadPieces(payload, payloadSize).Copy(payloadSize, put);
  put(launcher.tail.data(), launcher.tail.size());
  writer.Finish();
  return {launcher.FileSize(), launcher.mappedSize};
}

PayloadTail LayOutTail(const Bytes& stub, uint64_t payloadSize, uint64_t volumeSize, const std::u16string& stem,
                       const LauncherResources& changes) {
  PayloadTail tail;
  // Every volume but the last being whole blocks, the payload has as many blocks as if it were one volume.
  tail.digests.assign(static_cast<size_t>(tail.BlocksOf(payloadSize)) * kTailDigestSize, 0);
  const uint64_t block = tail.blockSize;
  const uint64_t launcherAtMost = std::min(volumeSize, kLargestTailLauncher);
  const uint64_t later = volumeSize / block * block;
  // Each volume makes KEL_TAIL, and so the image, larger, which leaves less room for the first volume: the
  // count needed only grows with the count laid out, and the first count that needs no more is the layout.
  for (size_t count = 1;;) {
    tail.volumes.resize(count);
    for (size_t k = 1; k < count; ++k) tail.volumes[k].name = VolumeName(stem, k + 1);
    const uint64_t image = ImageBeforeTail(stub, changes, tail).size();
    if (launcherAtMost < image + block)
      throw KelpackError("volumes of " + std::to_string(volumeSize) + " bytes cannot hold the launcher's image (" +
                         std::to_string(image) + " bytes) and a block of its payload (" + std::to_string(block) +
                         " bytes); they take at least " + std::to_string(image + block) + " bytes");
    const uint64_t room = launcherAtMost - image;
    const uint64_t first = payloadSize <= room ? payloadSize : room / block * block;
    const uint64_t rest = payloadSize - first;
    const size_t needed = 1 + static_cast<size_t>(rest == 0 ? 0 : (rest - 1) / later + 1);
    if (needed > count) {
      count = needed;
      continue;
    }
    tail.start = image;
    uint64_t left = payloadSize;
    for (TailVolume& volume : tail.volumes) {
      volume.size = std::min(left, &volume == &tail.volumes.front() ? first : later);
      left -= volume.size;
    }
    ParseTailResource(TailResourceData(tail));
    tail.digests.clear();
    return tail;
  }
}

LauncherSize TailLauncherSizeOf(const Bytes& stub, const PayloadTail& tail, const LauncherResources& changes) {
  const Bytes image = ImageBeforeTail(stub, changes, WithStandInDigests(tail));
  return {image.size() + tail.volumes.at(0).size, MappedSize(image)};
}

LauncherSize WriteTailLauncher(const Bytes& stub, std::istream& payload, const PayloadTail& tail,
                               const LauncherResources& changes, std::ostream& out,
                               std::span<std::ostream* const> volumes) {
  ParseTailResource(TailResourceData(tail));
  if (volumes.size() + 1 != tail.volumes.size())
    throw KelpackError("the payload's " + std::to_string(tail.volumes.size()) + " volumes are given " +
                       std::to_string(volumes.size() + 1) + " files");
  const Bytes image = ImageBeforeTail(stub, changes, tail);
  const uint64_t size = image.size() + tail.volumes[0].size;
  LauncherOut writer(out, size, pe::ReadLayout(image).checksumOffset);
  const auto put = [&](const uint8_t* bytes, size_t count) { writer.Put(bytes, count); };
  put(image.data(), image.size());
  PayloadPieces pieces(payload, tail.Size());
  pieces.Copy(tail.volumes[0].size, put);
  writer.Finish();
  for (size_t k = 1; k < tail.volumes.size(); ++k) {
    std::ostream& file = *volumes[k - 1];
    const TailVolume& volume = tail.volumes[k];
    uint64_t written = 0;
    const auto fail = [&] {
      return KelpackError("writing " + PathText(std::filesystem::path(volume.name)) + " failed after " +
                          std::to_string(written) + " of its " + std::to_string(volume.size) + " bytes");
    };
    pieces.Copy(volume.size, [&](const uint8_t* bytes, size_t count) {
      file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
      if (!file) throw fail();
      written += count;
    });
    if (!file.flush()) throw fail();
  }
  return {size, MappedSize(image)};
}

StubAbilities ReadStubAbilities(const Bytes& stub) {
  for (const Resource& resource : ReadResources(ParsePeImage(stub)))
    if (IsData(resource, kStubAbilitiesName) && resource.data.size() >= 4)
      return {Little16(resource.data, 0), Little16(resource.data, 2),
              static_cast<uint16_t>(resource.data.size() >= 6 ? Little16(resource.data, 4) : 0)};
  return {kModesBeforeLzma2, 0, 0};
}

LauncherChoices LauncherChoicesOf(const Bytes& executable) {
  LauncherChoices choices;
  for (const Resource& resource : ReadResources(ParsePeImage(executable))) {
    const Bytes& data = resource.data;
    if (IsData(resource, kLaunchOptionsName) && data.size() >= 2) choices.launchOptions = Little16(data, 0);
    if (IsData(resource, kLanguageName) && data.size() >= 2) choices.language = Little16(data, 0);
    // As the launcher reads it: whole units, a last half one left out; none or too many are no title.
    const size_t units = data.size() / 2;
    if (IsData(resource, kTitleName) && units >= 1 && units <= size_t{kTitleMaxLength}) {
      std::u16string title;
      for (size_t i = 0; i < units; ++i) title += static_cast<char16_t>(Little16(data, 2 * i));
      choices.title = title;
    }
  }
  return choices;
}

uint16_t LaunchOptionsOf(const Bytes& executable) { return LauncherChoicesOf(executable).launchOptions; }

std::optional<PayloadTail> LauncherTail(const Bytes& executable) {
  for (const Resource& resource : ReadResources(ParsePeImage(executable)))
    if (IsData(resource, kTailName)) return ParseTailResource(resource.data);
  return std::nullopt;
}

std::optional<Bytes> LauncherPayload(const Bytes& executable) {
  for (Resource& resource : ReadResources(ParsePeImage(executable)))
    if (IsPayload(resource)) return std::move(resource.data);
  return std::nullopt;
}
