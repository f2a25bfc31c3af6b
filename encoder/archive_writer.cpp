/*
 * Turns files into payload entries and whole archives. EntryBytes encodes one file's data by the
 * kind its mode gives, EntryWithData adds the name and a file-time info text, and EntryOf and
 * EntryHeader lay out header and body. WriteArchive either encodes each file on the workers into a
 * slot of its own and joins them in the given order with ArchiveOf, or, in a solid mode, makes the
 * setup-information entries alone and the rest one run.
 */
#include "encoder/archive_writer.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <stdexcept>

#include "archive/archive_format.h"
#include "archive/payload_archive.h"
#include "encoder/archive_sink.h"
#include "encoder/block_encoder.h"
#include "encoder/lzma2_encoder.h"
#include "encoder/lzma2_run_encoder.h"
#include "encoder/workers.h"
#include "support/file_time_info.h"
#include "support/little_endian.h"
#include "support/text_utilities.h"

namespace {

// Complementing is applied byte by byte as the text is copied; stored data never passes through
// here.
void PutText(std::vector<uint8_t>& out, std::span<const uint8_t> text, bool complemented) {
  for (uint8_t b : text) out.push_back(complemented ? static_cast<uint8_t>(~b) : b);
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The entry of a file whose data is stored as `stored`.
std::vector<uint8_t> EntryWithData(const PackedFile& file, uint32_t mode, std::span<const uint8_t> stored) {
  // The info text stays empty without a file time; with one, WriteFileTimeInfo gets its low then
  // high 32 bits, so 0x0000000100000002 gives low 2 and high 1.
  std::string info;
  if (file.lastWrite) {
    char text[64];
    const int length = WriteFileTimeInfo(text, sizeof text, static_cast<uint32_t>(*file.lastWrite),
                                         static_cast<uint32_t>(*file.lastWrite >> 32));
    info.assign(text, static_cast<size_t>(length));
  }
  try {
    return EntryOf(mode, Bytes(file.name), Bytes(info), stored, file.data.size());
  } catch (const std::length_error&) {
    // The length error is thrown again with the file's name, so the caller can tell which file was
    // too large.
    throw std::length_error(file.name + ": the entry would reach 2 GiB");
  }
}

// Setup-information files, whose entries the launcher reads before anything else.
bool IsSetupInformation(const std::string& name) { return TextFind(name.c_str(), ".ist", false, 0) != 0; }

// The setup-information files each in an entry of its own, then the others as one run.
std::vector<std::vector<uint8_t>> SolidEntries(std::span<const PackedFile> files, uint32_t mode, Workers& workers,
                                               const EntryEncoded& encoded) {
  // Setup-information entries are LZMA2 whatever the solid mode, keeping only its complement bit.
  const uint32_t alone = kModeLzma2 | (mode & kModeComplementedTexts);
  std::vector<std::vector<uint8_t>> entries;
  std::vector<const PackedFile*> run;
  for (const PackedFile& file : files) {
    if (!IsSetupInformation(file.name)) {
      run.push_back(&file);
      continue;
    }
    entries.push_back(EntryBytes(file, alone, workers));
    // Told here on the calling thread; the run's files are told from EncodeRun's callback by their
    // index in run.
    if (encoded) encoded(file);
  }
  std::vector<std::span<const uint8_t>> data;
  for (const PackedFile* file : run) data.emplace_back(file->data);
  const std::vector<std::vector<uint8_t>> parts =
      lzma_encoder::EncodeRun(data, lzma_encoder::kRunSettings, workers, [&](size_t i) {
        if (encoded) encoded(*run[i]);
      });
  for (size_t i = 0; i < run.size(); ++i)
    entries.push_back(EntryWithData(*run[i], i == 0 ? mode : mode | kModeRunContinues, parts[i]));
  return entries;
}

}  // namespace

std::vector<uint8_t> EntryOf(uint32_t mode, std::span<const uint8_t> name, std::span<const uint8_t> info,
                             std::span<const uint8_t> stored, size_t decodedSize) {
  const bool complemented = mode & kModeComplementedTexts;
  std::vector<uint8_t> body;
  body.reserve(name.size() + info.size() + stored.size());
  PutText(body, name, complemented);
  PutText(body, info, complemented);
  body.insert(body.end(), stored.begin(), stored.end());

  // The lengths are those of the name and info text; complementing keeps them unchanged.
  std::vector<uint8_t> entry =
      EntryHeader(mode, static_cast<int32_t>(name.size()), static_cast<int32_t>(info.size()), body, decodedSize);
  entry.reserve(entry.size() + body.size());
  entry.insert(entry.end(), body.begin(), body.end());
  return entry;
}

std::vector<uint8_t> EntryHeader(uint32_t mode, int32_t nameLength, int32_t infoLength, std::span<const uint8_t> body,
                                 size_t decodedSize) {
  // Both limits keep every field within signed 32 bits: the body may be at most INT32_MAX minus
  // the header, so the entry size stays below 2 GiB.
  if (body.size() > static_cast<size_t>(INT32_MAX - kEntryHeaderBytes) || decodedSize > INT32_MAX)
    throw std::length_error("the entry would reach 2 GiB");
  const int32_t entrySize = static_cast<int32_t>(kEntryHeaderBytes + body.size());
  std::vector<uint8_t> header;
  header.reserve(kEntryHeaderBytes);
  // Six little-endian 32-bit fields, 24 bytes: entry size, checkword, mode, name length, info
  // length, decoded size; the info length sits at offset 16.
  AppendLittle32(header, static_cast<uint32_t>(entrySize));
  AppendLittle32(header, EntryCheckword(entrySize, mode, nameLength, infoLength, body.data()));
  AppendLittle32(header, mode);
  AppendLittle32(header, static_cast<uint32_t>(nameLength));
  AppendLittle32(header, static_cast<uint32_t>(infoLength));
  AppendLittle32(header, static_cast<uint32_t>(decodedSize));
  return header;
}

std::vector<uint8_t> ArchiveOf(std::vector<std::vector<uint8_t>> entries) {
  // The head is counted so the limit covers the archive's last byte, and the sink is reserved once
  // for the whole.
  size_t total = kPayloadFirstEntry;
  for (const std::vector<uint8_t>& entry : entries) total += entry.size();
  // Launchers read a flat archive through 32-bit offsets.
  if (total > INT32_MAX) throw std::length_error("the archive would reach 2 GiB");
  MemoryArchiveSink sink(total);
  ArchiveStreamWriter writer(sink);
  for (std::vector<uint8_t>& entry : entries) {
    writer.Add(entry);
    // Each entry is freed once copied, so the entries and the archive are never both held in full.
    entry = {};
  }
  return sink.Take();
}

std::vector<uint8_t> EntryBytes(const PackedFile& file, uint32_t mode, Workers& workers) {
  switch (KindOf(mode)) {
    case DataKind::kLzma2:
      return EntryWithData(file, mode, EncodeLzma2Data(file.data, workers));
    case DataKind::kBlock:
      return EntryWithData(file, mode, EncodeBlock(file.data, workers));
    case DataKind::kPlain: {
      std::vector<uint8_t> data = file.data;
      if (mode & kModeComplementedTexts)
        for (uint8_t& b : data) b = static_cast<uint8_t>(~b);
      return EntryWithData(file, mode, data);
    }
    default:
      throw std::invalid_argument("an entry of its own is in mode 0 to 5, not " + std::to_string(mode));
  }
}

std::vector<uint8_t> EntryBytes(const PackedFile& file, uint32_t mode) {
  Workers alone(1);
  return EntryBytes(file, mode, alone);
}

std::vector<uint8_t> WriteArchive(std::span<const PackedFile> files, uint32_t mode, Workers& workers,
                                  const EntryEncoded& encoded) {
  if (IsSolidMode(mode)) return ArchiveOf(SolidEntries(files, mode, workers, encoded));
  // The largest files first, so that the last to end are small ones and no thread waits long at the end.
  std::vector<size_t> order(files.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable, so files of equal size keep their given order in the schedule.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return files[a].data.size() > files[b].data.size(); });
  // Each result lands at the file's own index, not its turn, so the archive is in the given order
  // however the work is shared.
  std::vector<std::vector<uint8_t>> entries(files.size());
  std::vector<std::exception_ptr> errors(files.size());
  workers.ForEach(files.size(), [&](size_t k) {
    const size_t i = order[k];
    try {
      entries[i] = EntryBytes(files[i], mode, workers);
      if (encoded) encoded(files[i]);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  });

  // Errors are rethrown in file order only after every file is done, so the one reported is the
  // first failing file's whatever the threads' timing.
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
  return ArchiveOf(std::move(entries));
}

std::vector<uint8_t> WriteArchive(std::span<const PackedFile> files, uint32_t mode) {
  Workers alone(1);
  return WriteArchive(files, mode, alone);
}
