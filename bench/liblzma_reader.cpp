// An independent reader of kelpack's LZMA2 entries and runs, as the README describes them: liblzma decodes
// each mode 4 and 5 entry of a payload archive (the filter chain its filter byte names, LZMA2 with the
// dictionary its dictionary byte names), and each run (a mode 6 or 7 entry and the mode 14 and 15 entries
// after it) as one stream, the stored data of its entries put together, cut into the entries'
// decodedSizes; each result is compared with the file of the entry's name in a folder, as kelpack extract
// wrote it.
//   liblzma_reader ARCHIVE FOLDER
// Prints how many entries agreed; exit status 1 at the first that does not decode or differs.
#include <lzma.h>

#include <cstdio>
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
