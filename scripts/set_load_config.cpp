// set_load_config IMAGE MAP: points the load configuration directory of IMAGE, a launcher stub just
// linked, at its structure _load_config_used (launcher/load_config.cpp), whose address the linker's map
// MAP gives, and recomputes the checksum. Windows reads the structure only through that directory, and
// MinGW's linker leaves it empty. Built for the machine that builds, so that cross builds can run it.
// Anything unexpected fails the build with a sentence naming the file.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "image/pe_checksum.h"
#include "support/little_endian.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kCertificateDirectory = 4;
constexpr int kLoadConfigDirectory = 10;
constexpr uint16_t kSystemFolderOnly = 0x800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

struct Refusal {
  std::string file;
  std::string sentence;
};

[[noreturn]] void Refuse(const std::string& file, const std::string& sentence) { throw Refusal{file, sentence}; }

// An executable's bytes, read only within their bounds.
struct Image {
  std::string path;
  Bytes bytes;

  uint32_t Read16(size_t at) const {
    Need(at, 2);
    return Little16(bytes, at);
  }
  uint32_t Read32(size_t at) const {
    Need(at, 4);
    return Little32(bytes, at);
  }
  uint64_t Read64(size_t at) const { return Read32(at) | uint64_t{Read32(at + 4)} << 32; }
  void Need(size_t at, size_t count) const {
    if (at > bytes.size() || count > bytes.size() - at) Refuse(path, "it ends inside its headers.");
  }
};

// Where the headers of a PE32 or PE32+ image put what this program reads and writes.
struct Headers {
  bool is64;
  uint64_t imageBase;
  size_t checksum;
  size_t directories;
  size_t sectionTable;
  uint32_t sectionCount;
};

Headers ReadHeaders(const Image& image) {
  if (image.Read16(0) != 0x5A4D) Refuse(image.path, "it is not a Windows executable (no MZ).");
  const size_t pe = image.Read32(0x3C);
  if (image.Read32(pe) != 0x00004550) Refuse(image.path, "it has no PE signature.");
  const size_t optional = pe + 24;
  const uint32_t magic = image.Read16(optional);
  if (magic != 0x10B && magic != 0x20B) Refuse(image.path, "its optional header is of an unknown kind.");
  Headers headers{};
  headers.is64 = magic == 0x20B;
  headers.imageBase = headers.is64 ? image.Read64(optional + 24) : image.Read32(optional + 28);
  headers.checksum = optional + 64;
  const uint32_t directoryCount = image.Read32(optional + (headers.is64 ? 108 : 92));
  headers.directories = optional + (headers.is64 ? 112 : 96);
  headers.sectionTable = optional + image.Read16(pe + 20);
  headers.sectionCount = image.Read16(pe + 6);
  if (directoryCount <= kLoadConfigDirectory ||
      headers.directories + 8 * (kLoadConfigDirectory + 1) > headers.sectionTable)
    Refuse(image.path, "its headers have no load configuration directory.");
  image.Need(headers.sectionTable, 40 * size_t{headers.sectionCount});
  return headers;
}

// The address of _load_config_used in a GNU linker map: the one line that holds only that address and
// that name (the x86 map too shows the C name, without the underscore that x86 objects add).
uint64_t SymbolAddress(const std::string& mapPath) {
  std::ifstream map(mapPath);
  if (!map) Refuse(mapPath, "the linker map cannot be read.");
  std::vector<uint64_t> found;
  for (std::string line; std::getline(map, line);) {
    std::istringstream fields(line);
    std::string address, name, extra;
    if (!(fields >> address >> name) || fields >> extra || name != "_load_config_used" || address.rfind("0x", 0) != 0)
      continue;
    if (address.size() < 3 || address.size() > 18 ||
        address.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
      Refuse(mapPath, "it gives _load_config_used an address that is not a number: " + address + ".");
    found.push_back(std::stoull(address, nullptr, 16));
  }
  if (found.size() != 1) Refuse(mapPath, "it does not list _load_config_used exactly once.");
  return found[0];
}

// The file offset of `size` bytes at `rva`, within the file data of one section.
size_t FileOffset(const Image& image, const Headers& headers, uint32_t rva, uint32_t size) {
  for (uint32_t i = 0; i < headers.sectionCount; ++i) {
    const size_t section = headers.sectionTable + 40 * size_t{i};
    const uint32_t address = image.Read32(section + 12);
    const uint32_t virtualSize = image.Read32(section + 8);
    const uint32_t rawSize = image.Read32(section + 16);
    const uint64_t inFile = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
    if (rva < address || uint64_t{rva} - address + size > inFile) continue;
    const uint64_t offset = uint64_t{image.Read32(section + 20)} + (rva - address);
    if (offset + size > image.bytes.size()) break;
    return static_cast<size_t>(offset);
  }
  Refuse(image.path, "_load_config_used does not lie in the file data of one of its sections.");
}

// The structure must be launcher/load_config.cpp's: its size through SEHandlerCount, then the flags.
uint32_t CheckStructure(const Image& image, const Headers& headers, uint32_t rva) {
  const uint32_t size = headers.is64 ? 0x70 : 0x48;
  const size_t at = FileOffset(image, headers, rva, size);
  if (image.Read32(at) != size) Refuse(image.path, "_load_config_used does not give its own size.");
  if (image.Read16(at + (headers.is64 ? 0x4E : 0x36)) != kSystemFolderOnly)
    Refuse(image.path, "_load_config_used does not limit the DLL search to the system folder.");
  return size;
}

void PointLoadConfig(Image& image, const Headers& headers, uint32_t rva, uint32_t size) {
  const size_t entry = headers.directories + 8 * kLoadConfigDirectory;
  const uint32_t oldRva = image.Read32(entry);
  const uint32_t oldSize = image.Read32(entry + 4);
  if ((oldRva != 0 || oldSize != 0) && (oldRva != rva || oldSize != size))
    Refuse(image.path, "it already has another load configuration.");
  if (image.Read32(headers.directories + 8 * kCertificateDirectory + 4) != 0)
    Refuse(image.path, "it is signed, and a change would break the signature.");
  SetLittle32(image.bytes, entry, rva);
  SetLittle32(image.bytes, entry + 4, size);
  SetLittle32(image.bytes, headers.checksum, PeChecksum(image.bytes, headers.checksum));
}

Image ReadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse(path, "the executable cannot be read.");
  Image image{path, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
  if (in.bad()) Refuse(path, "the executable cannot be read.");
  return image;
}

// Written over the file in place, its size unchanged, so that it keeps its permissions.
void WriteImage(const Image& image) {
  std::fstream out(image.path, std::ios::binary | std::ios::in | std::ios::out);
  if (out) out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  if (out) out.close();
  if (!out) Refuse(image.path, "the executable cannot be written.");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: set_load_config IMAGE MAP\n";
    return 2;
  }
  try {
    Image image = ReadImage(argv[1]);
    const Headers headers = ReadHeaders(image);
    const uint64_t address = SymbolAddress(argv[2]);
    if (address < headers.imageBase || address - headers.imageBase > 0xFFFFFFFFu)
      Refuse(argv[2], "_load_config_used lies outside the image " + image.path + ".");
    const uint32_t rva = static_cast<uint32_t>(address - headers.imageBase);
    PointLoadConfig(image, headers, rva, CheckStructure(image, headers, rva));
    WriteImage(image);
  } catch (const Refusal& refusal) {
    std::cerr << "set_load_config: " << refusal.file << ": " << refusal.sentence << "\n";
    return 1;
  }
  return 0;
}
