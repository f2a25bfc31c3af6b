// An independent reader of kelpack's LZMA2 entries: liblzma decodes each mode 4 and 5 entry of a payload
// archive (the filter chain its filter byte names, LZMA2 with the dictionary its dictionary byte names)
// and the result is compared with the file of the entry's name in a folder, as kelpack extract wrote it.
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

// The entry's data as liblzma decodes it, or a sentence saying why it could not.
bool DecodeWithLiblzma(const ArchiveEntry& entry, Bytes& out, std::string& why) {
  if (entry.storedLength < kLzma2HeaderBytes) {
    why = "no room for the filter and dictionary bytes";
    return false;
  }
  lzma_options_lzma lzma{};
  const uint8_t dictionaryByte = entry.stored[1];
  lzma_filter dictionaryFilter{LZMA_FILTER_LZMA2, nullptr};
  if (lzma_properties_decode(&dictionaryFilter, nullptr, &dictionaryByte, 1) != LZMA_OK) {
    why = "liblzma refuses the dictionary byte";
    return false;
  }
  lzma = *static_cast<lzma_options_lzma*>(dictionaryFilter.options);
  free(dictionaryFilter.options);
  lzma_filter filters[3];
  int count = 0;
  if (entry.stored[0] == kLzma2FilterX86) filters[count++] = {LZMA_FILTER_X86, nullptr};
  else if (entry.stored[0] != kLzma2FilterNone) {
    why = "an unknown filter byte";
    return false;
  }
  filters[count++] = {LZMA_FILTER_LZMA2, &lzma};
  filters[count] = {LZMA_VLI_UNKNOWN, nullptr};
  // One byte more than the entry holds: a longer result would not fit, and is caught.
  out.assign(static_cast<size_t>(entry.decodedSize) + 1, 0);
  size_t inPosition = kLzma2HeaderBytes, outPosition = 0;
  const lzma_ret result = lzma_raw_buffer_decode(filters, nullptr, entry.stored, &inPosition,
                                                 static_cast<size_t>(entry.storedLength), out.data(), &outPosition,
                                                 out.size());
  out.resize(outPosition);
  if (result != LZMA_OK && result != LZMA_STREAM_END) {
    why = "liblzma refuses the stream (lzma_ret " + std::to_string(result) + ")";
    return false;
  }
  if (inPosition != static_cast<size_t>(entry.storedLength)) {
    why = "liblzma stops before the end of the stored data";
    return false;
  }
  return true;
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
  int agreed = 0, others = 0;
  for (int32_t index = 0;; ++index) {
    ArchiveEntry entry{};
    const EntryState state = archive.InspectEntry(index, &entry);
    if (state == EntryState::kNone) break;
    if (state != EntryState::kPresent || !entry.intact) {
      std::fprintf(stderr, "liblzma_reader: entry %d is malformed or damaged\n", index);
      return 1;
    }
    if (!(entry.mode & kModeLzma2) || entry.mode > kHighestMode) {
      ++others;
      continue;
    }
    std::string ansi;
    for (int32_t i = 0; i < entry.nameLength; ++i)
      ansi += static_cast<char>((entry.mode & kModeComplementedTexts) ? ~entry.name[i] : entry.name[i]);
    // kelpack extract names the files in UTF-8 on Linux.
    const std::string name = AnsiToUtf8(ansi);
    Bytes decoded;
    std::string why;
    if (!DecodeWithLiblzma(entry, decoded, why)) {
      std::fprintf(stderr, "liblzma_reader: %s: %s\n", name.c_str(), why.c_str());
      return 1;
    }
    if (decoded != ReadFile(std::string(argv[2]) + "/" + name)) {
      std::fprintf(stderr, "liblzma_reader: %s: liblzma gives other bytes than the extracted file\n", name.c_str());
      return 1;
    }
    ++agreed;
  }
  std::printf("liblzma decodes all %d LZMA2 entries to the extracted files' bytes (%d entries of other modes)\n",
              agreed, others);
  return 0;
}
