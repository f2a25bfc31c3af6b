// Any small set of named files, written as an archive in any mode the launcher reads (LZMA2 too), reads
// back entry by entry as the launcher reads it: the name (up to its first zero byte, cut to 63
// characters), the file time and the data. The input: a mode byte, then per file a name length byte, the
// name, a 16-bit data length, the data, and a byte saying whether the file has a time (then 8 bytes of it).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/payload_archive.h"
#include "encoder/archive_writer.h"
#include "support/file_time_info.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
  bool Take(size_t count, const uint8_t** out) {
    if (length_ - position_ < count) return false;
    *out = bytes_ + position_;
    position_ += count;
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t length_;
  size_t position_ = 0;
};

std::vector<PackedFile> Files(Reader& reader) {
  std::vector<PackedFile> files;
  const uint8_t* p;
  while (files.size() < 16 && reader.Take(1, &p)) {
    PackedFile file;
    const size_t nameLength = *p;
    if (!reader.Take(nameLength, &p)) break;
    file.name.assign(reinterpret_cast<const char*>(p), nameLength);
    if (!reader.Take(2, &p)) break;
    const size_t dataLength = p[0] | size_t{p[1]} << 8;
    if (!reader.Take(dataLength, &p)) break;
    file.data.assign(p, p + dataLength);
    if (reader.Take(1, &p) && (*p & 1) && reader.Take(8, &p)) {
      uint64_t time;
      std::memcpy(&time, p, sizeof time);
      file.lastWrite = time;
    }
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  Reader reader(bytes, length);
  const uint8_t* p;
  if (!reader.Take(1, &p)) return 0;
  const uint32_t mode = *p % (kHighestMode + 1);
  const std::vector<PackedFile> files = Files(reader);
  const std::vector<uint8_t> archive = WriteArchive(files, mode);
  const PayloadArchive view{archive.data(), static_cast<int32_t>(archive.size())};

  for (size_t index = 0; index <= files.size(); ++index) {
    char name[64];
    char info[128];
    int32_t size = 0;
    const int found = view.ReadEntry(static_cast<int32_t>(index), name, sizeof name, info, sizeof info, nullptr, &size);
    if (index == files.size()) {
      if (found) __builtin_trap();  // nothing after the last file
      break;
    }
    const PackedFile& file = files[index];
    if (!found || size != static_cast<int32_t>(file.data.size())) __builtin_trap();
    const std::string expected = file.name.substr(0, std::min(file.name.find('\0'), sizeof name - 1));
    if (expected != name) __builtin_trap();

    uint32_t low = 0, high = 0;
    const bool timed = ReadFileTimeInfo(info, 0, &low, &high);
    if (timed != file.lastWrite.has_value()) __builtin_trap();
    if (timed && (uint64_t{high} << 32 | low) != *file.lastWrite) __builtin_trap();

    std::vector<uint8_t> data(file.data.size() + 1);  // the zero byte after plain data
    int32_t capacity = size;
    view.ReadEntry(static_cast<int32_t>(index), nullptr, 0, nullptr, 0, data.data(), &capacity);
    if (!file.data.empty() && std::memcmp(data.data(), file.data.data(), file.data.size()) != 0) __builtin_trap();
  }
  return 0;
}
