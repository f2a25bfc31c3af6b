#include "kelpack/archive_file.h"

#include "support/file_io.h"

void ArchiveFileSink::Write(std::span<const uint8_t> bytes) {
  file_.stream().write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file_.Check();
}

void ArchiveFileSink::Rewrite(uint64_t offset, std::span<const uint8_t> bytes) {
  std::fstream& stream = file_.stream();
  const std::streampos end = stream.tellp();
  stream.seekp(static_cast<std::streamoff>(offset));
  stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  stream.seekp(end);
  file_.Check();
}

std::vector<uint8_t> ReadBack(PendingFile& file, uint64_t offset, size_t size) {
  std::fstream& stream = file.stream();
  stream.flush();
  std::vector<uint8_t> bytes(size);
  stream.seekg(static_cast<std::streamoff>(offset));
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!stream) throw KelpackError("cannot read back " + PathText(file.path()) + ": it holds less than was written");
  return bytes;
}
