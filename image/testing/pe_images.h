// Small executables for the tests of kelpack's PE reader and writer: only the headers and sections that
// the reader needs, laid out the way MinGW's linker lays out the launcher.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/pe_image.h"
#include "image/resource.h"
#include "resources/launcher_resources.h"

namespace pe_images {

using Bytes = std::vector<uint8_t>;

// Offsets in these images: the optional header, its data directories, a section header.
constexpr size_t kOptional = 0x98;
inline size_t Directories(bool is64) { return kOptional + (is64 ? 112 : 96); }
inline size_t SectionHeader(bool is64, int index) { return kOptional + (is64 ? 240 : 224) + 40 * static_cast<size_t>(index); }

void Put(Bytes& bytes, size_t at, uint32_t value, int size);
uint32_t Get32(const Bytes& bytes, size_t at);

// The smallest executable that the reader takes: headers, one code section, no resources.
Bytes MinimalImage(bool is64);

// Base relocations after the last section, as the linker puts them after the resources: one block for
// the code page, two entries.
extern const Bytes kRelocationBlock;
Bytes WithRelocations(Bytes image, bool is64);

// What a linked stub looks like: code, the resource section, then the base relocations.
Bytes StubLikeImage(bool is64, const std::vector<Resource>& resources);

// A launcher stub as kelpack takes it: the dialog AUTO_IST, the launcher's manifest (asInvoker), what it
// can do (KEL_STUB: modes up to 15, runs included, the wait option, and `features`, by default its title
// and texts; none: a KEL_STUB of two numbers, as older stubs have) and the resources given.
Bytes LauncherStub(bool is64, std::vector<Resource> resources = {},
                   std::optional<uint16_t> features = kStubReadsTitleAndTexts);

// The manifest of LauncherStub.
extern const std::string kManifest;

}  // namespace pe_images
