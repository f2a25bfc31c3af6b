// An independent reader of kelpack's LZMA2 entries and runs, as doc/payload-format.md describes them: liblzma decodes
// each mode 4 and 5 entry of a payload archive (the filter chain its filter byte names, LZMA2 with the
// dictionary its dictionary byte names), and each run (a mode 6 or 7 entry and the mode 14 and 15 entries
// after it) as one stream, the stored data of its entries put together, cut into the entries'
// decodedSizes; each result is compared with the file of the entry's name in a folder, as kelpack extract
// wrote it. A tree is read from its layout as archive_format.h and tree_index.h describe it, not with
// kelpack's reader: its index decoded and taken apart here, its run decoded as one stream and cut into
// the files that are not inline, each compared with the file at its path.
//   liblzma_reader ARCHIVE FOLDER
// Prints how many entries or files agreed; exit status 1 at the first that does not decode or differs.
#include <lzma.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/payload_archive.h"
#include "support/code_page_1252.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Stored data (the filter byte, the dictionary byte, a raw LZMA2 stream) as liblzma decodes it to
// decodedSize bytes, or a sentence saying why it could not.
bool DecodeWithLiblzma(const Bytes& stored, size_t decodedSize, Bytes& out, std::string& why) {
  if (stored.size() < kLzma2HeaderBytes) {
    why = "no room for the filter and dictionary bytes";
    return false;
  }
  lzma_options_lzma lzma{};
  const uint8_t dictionaryByte = stored[1];
  lzma_filter dictionaryFilter{LZMA_FILTER_LZMA2, nullptr};
  if (lzma_properties_decode(&dictionaryFilter, nullptr, &dictionaryByte, 1) != LZMA_OK) {
    why = "liblzma refuses the dictionary byte";
    return false;
  }
  lzma = *static_cast<lzma_options_lzma*>(dictionaryFilter.options);
  free(dictionaryFilter.options);
  lzma_filter filters[3];
  int count = 0;
  if (stored[0] == kLzma2FilterX86) filters[count++] = {LZMA_FILTER_X86, nullptr};
  else if (stored[0] != kLzma2FilterNone) {
    why = "an unknown filter byte";
    return false;
  }
  filters[count++] = {LZMA_FILTER_LZMA2, &lzma};
  filters[count] = {LZMA_VLI_UNKNOWN, nullptr};
  // One byte more than the entry holds: a longer result would not fit, and is caught.
  out.assign(decodedSize + 1, 0);
  size_t inPosition = kLzma2HeaderBytes, outPosition = 0;
  const lzma_ret result = lzma_raw_buffer_decode(filters, nullptr, stored.data(), &inPosition, stored.size(),
                                                 out.data(), &outPosition, out.size());
  out.resize(outPosition);
  if (result != LZMA_OK && result != LZMA_STREAM_END) {
    why = "liblzma refuses the stream (lzma_ret " + std::to_string(result) + ")";
    return false;
  }
  if (inPosition != stored.size()) {
    why = "liblzma stops before the end of the stored data";
    return false;
  }
  if (out.size() != decodedSize) {
    why = "liblzma gives " + std::to_string(out.size()) + " bytes, not " + std::to_string(decodedSize);
    return false;
  }
  return true;
}

std::string NameOf(const ArchiveEntry& entry) {
  std::string ansi;
  for (int32_t i = 0; i < entry.nameLength; ++i)
    ansi += static_cast<char>((entry.mode & kModeComplementedTexts) ? ~entry.name[i] : entry.name[i]);
  // kelpack extract names the files in UTF-8 on Linux.
  return AnsiToUtf8(ansi);
}

bool IsRunStart(uint32_t mode) { return mode == 6 || mode == 7; }
bool ContinuesRun(uint32_t mode) { return mode == 14 || mode == 15; }

// The index of a tree taken apart: numbers in LEB128, names UTF-8, one component each.
class IndexReader {
 public:
  explicit IndexReader(const Bytes& bytes) : bytes_(bytes) {}

  bool Number(uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64 && at_ < bytes_.size(); shift += 7) {
      const uint8_t byte = bytes_[at_++];
      value |= uint64_t{byte & 0x7Fu} << shift;
      if (!(byte & 0x80)) return true;
    }
    return false;
  }
  bool Name(std::string& name) {
    uint64_t length = 0;
    if (!Number(length) || length > bytes_.size() - at_) return false;
    name.assign(bytes_.begin() + static_cast<ptrdiff_t>(at_), bytes_.begin() + static_cast<ptrdiff_t>(at_ + length));
    at_ += length;
    // One component: kelpack's reader refuses more, and so would this one.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
  }
  bool Byte(uint8_t& byte) {
    if (at_ >= bytes_.size()) return false;
    byte = bytes_[at_++];
    return true;
  }
  size_t at() const { return at_; }

 private:
  const Bytes& bytes_;
  size_t at_ = 0;
};

struct TreeFileItem {
  std::string path;  // '/' between its names
  uint64_t size;
  bool inlineData;
};

// The tree's folders and files by path, and where the inline files' data starts; false when the index
// breaks its layout.
bool ReadTreeIndex(const Bytes& index, std::vector<std::string>& folders, std::vector<TreeFileItem>& files,
                   size_t& inlineStart) {
  IndexReader reader(index);
  uint8_t version = 0;
  uint64_t folderCount = 0, fileCount = 0;
  if (!reader.Byte(version) || version != 1 || !reader.Number(folderCount) || !reader.Number(fileCount) ||
      folderCount > index.size() || fileCount > index.size())
    return false;
  std::vector<uint64_t> parents(folderCount);
  for (uint64_t& parent : parents)
    if (!reader.Number(parent)) return false;
  for (uint64_t k = 0; k < folderCount; ++k) {
    std::string name;
    if (!reader.Name(name) || parents[k] > k) return false;
    folders.push_back(parents[k] == 0 ? name : folders[parents[k] - 1] + "/" + name);
  }
  std::vector<uint64_t> fileParents(fileCount);
  for (uint64_t& parent : fileParents)
    if (!reader.Number(parent) || parent > folderCount) return false;
  for (uint64_t k = 0; k < fileCount; ++k) {
    std::string name;
    if (!reader.Name(name)) return false;
    files.push_back({fileParents[k] == 0 ? name : folders[fileParents[k] - 1] + "/" + name, 0, false});
  }
  for (TreeFileItem& file : files)
    if (!reader.Number(file.size)) return false;
  uint64_t time = 0;
  for (uint64_t k = 0; k < fileCount; ++k)
    if (!reader.Number(time)) return false;
  for (TreeFileItem& file : files) {
    uint8_t flags = 0;
    if (!reader.Byte(flags) || flags > 1) return false;
    file.inlineData = flags == 1;
  }
  inlineStart = reader.at();
  return true;
}

// A tree archive: its index, its run, every file compared with the one at its path in the folder.
int ReadTree(const std::vector<ArchiveEntry>& entries, const std::string& folder) {
  const auto stored = [](const ArchiveEntry& entry) { return Bytes(entry.stored, entry.stored + entry.storedLength); };
  Bytes index;
  std::string why;
  if (!DecodeWithLiblzma(stored(entries[0]), static_cast<size_t>(entries[0].decodedSize), index, why)) {
    std::fprintf(stderr, "liblzma_reader: the tree's index: %s\n", why.c_str());
    return 1;
  }
  std::vector<std::string> folders;
  std::vector<TreeFileItem> files;
  size_t inlineAt = 0;
  if (!ReadTreeIndex(index, folders, files, inlineAt)) {
    std::fprintf(stderr, "liblzma_reader: the tree's index breaks its layout\n");
    return 1;
  }
  // The run: an entry of mode 22, then those of mode 30, their stored data one stream.
  Bytes runStored;
  size_t runSize = 0, end = 1;
  for (; end < entries.size() && entries[end].mode == (end == 1 ? kModeTreeData : kModeTreeDataContinues); ++end) {
    const Bytes part = stored(entries[end]);
    runStored.insert(runStored.end(), part.begin(), part.end());
    runSize += static_cast<size_t>(entries[end].decodedSize);
  }
  if (end != entries.size()) {
    std::fprintf(stderr, "liblzma_reader: entry %zu is not part of the tree's run\n", end);
    return 1;
  }
  Bytes run;
  if (end > 1 && !DecodeWithLiblzma(runStored, runSize, run, why)) {
    std::fprintf(stderr, "liblzma_reader: the tree's run: %s\n", why.c_str());
    return 1;
  }
  for (const std::string& path : folders)
    if (!std::filesystem::is_directory(folder + "/" + path)) {
      std::fprintf(stderr, "liblzma_reader: %s: no such folder was extracted\n", path.c_str());
      return 1;
    }
  size_t runAt = 0, inlineData = inlineAt;
  for (const TreeFileItem& file : files) {
    const Bytes& source = file.inlineData ? index : run;
    size_t& at = file.inlineData ? inlineData : runAt;
    if (file.size > source.size() - at) {
      std::fprintf(stderr, "liblzma_reader: %s: its data runs past the %s\n", file.path.c_str(),
                   file.inlineData ? "index" : "run");
      return 1;
    }
    const auto begin = source.begin() + static_cast<ptrdiff_t>(at);
    const std::string extracted = folder + "/" + file.path;
    if (!std::filesystem::is_regular_file(extracted) ||
        Bytes(begin, begin + static_cast<ptrdiff_t>(file.size)) != ReadFile(extracted)) {
      std::fprintf(stderr, "liblzma_reader: %s: liblzma gives other bytes than the extracted file\n",
                   file.path.c_str());
      return 1;
    }
    at += file.size;
  }
  if (runAt != run.size() || inlineData != index.size()) {
    std::fprintf(stderr, "liblzma_reader: the tree's files do not fill its run and index exactly\n");
    return 1;
  }
  std::printf("liblzma decodes the tree's index and its run (%zu entries) to the extracted files' bytes: %zu files in "
              "%zu folders\n",
              end - 1, files.size(), folders.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: liblzma_reader ARCHIVE FOLDER\n");
    return 2;
  }
  const Bytes bytes = ReadFile(argv[1]);
  if (bytes.size() < 4 || bytes.size() > INT32_MAX) {
    std::fprintf(stderr, "liblzma_reader: cannot read a payload archive from %s\n", argv[1]);
    return 1;
  }
  const PayloadArchive archive{bytes.data(), static_cast<int32_t>(bytes.size())};
  std::vector<ArchiveEntry> entries;
  EntryWalk walk(archive);
  for (ArchiveEntry entry{};;) {
    const EntryState state = walk.Next(&entry);
    if (state == EntryState::kNone) break;
    if (state != EntryState::kPresent || !entry.intact) {
      std::fprintf(stderr, "liblzma_reader: entry %d is malformed or damaged\n", walk.Index());
      return 1;
    }
    entries.push_back(entry);
  }
  if (!entries.empty() && entries[0].mode == kModeTreeIndex) return ReadTree(entries, argv[2]);

  int agreed = 0, others = 0, runs = 0;
  for (size_t first = 0; first < entries.size();) {
    const uint32_t mode = entries[first].mode;
    if (mode != 4 && mode != 5 && !IsRunStart(mode)) {
      ++others;
      ++first;
      continue;
    }
    // One entry alone, or a run: its entries' stored data put together.
    size_t end = first + 1;
    if (IsRunStart(mode)) {
      while (end < entries.size() && ContinuesRun(entries[end].mode)) ++end;
      ++runs;
    }
    Bytes stored;
    size_t decodedSize = 0;
    for (size_t i = first; i < end; ++i) {
      stored.insert(stored.end(), entries[i].stored, entries[i].stored + entries[i].storedLength);
      decodedSize += static_cast<size_t>(entries[i].decodedSize);
    }
    Bytes decoded;
    std::string why;
    if (!DecodeWithLiblzma(stored, decodedSize, decoded, why)) {
      std::fprintf(stderr, "liblzma_reader: %s%s: %s\n", NameOf(entries[first]).c_str(),
                   end - first > 1 ? " and the run after it" : "", why.c_str());
      return 1;
    }
    size_t at = 0;
    for (size_t i = first; i < end; ++i) {
      const size_t size = static_cast<size_t>(entries[i].decodedSize);
      const std::string name = NameOf(entries[i]);
      if (Bytes(decoded.begin() + static_cast<ptrdiff_t>(at), decoded.begin() + static_cast<ptrdiff_t>(at + size)) !=
          ReadFile(std::string(argv[2]) + "/" + name)) {
        std::fprintf(stderr, "liblzma_reader: %s: liblzma gives other bytes than the extracted file\n", name.c_str());
        return 1;
      }
      at += size;
      ++agreed;
    }
    first = end;
  }
  std::printf("liblzma decodes all %d LZMA2 entries (%d runs among them) to the extracted files' bytes "
              "(%d entries of other modes)\n",
              agreed, runs, others);
  return 0;
}
