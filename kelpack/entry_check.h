// What verify and extract require of an entry before they trust its data.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "archive/block_decoder.h"
#include "archive/lzma2_run.h"
#include "archive/payload_archive.h"

// The entry's data, decoded; or the reason it cannot be had: a wrong checkword, an unknown mode, plain
// data whose length is not its decoded size, or a block that fails to decode (with the decoder's code).
struct EntryData {
  std::unique_ptr<uint8_t[]> buffer;  // not a vector: its zero fill would cost as much as a decoding stage
  size_t capacity = 0;                // of the buffer, which may be larger than the data
  size_t size = 0;
  std::string problem;  // empty when the data is good

  std::span<const uint8_t> bytes() const { return {buffer.get(), size}; }
};

// The decoder's code, in the words its report would have: "Erreur en décompréssion code N".
std::string DecodeErrorText(int32_t error);

// An entry whose data stands alone (modes 0 to 5, and a tree's index, stored as in mode 4); a run's
// entries need EntryDecoding. The data goes
// into the spare's buffer when it is large enough, and a block's stages work in `stages` when given
// (one set per thread): buffers used again cost no page faults.
EntryData DecodeEntryData(const ArchiveEntry& entry, EntryData spare = {}, BlockStageBuffers* stages = nullptr);

// Entries decoded in the archive's order, as the launcher decodes them: an entry of its own alone, the
// entries of a run one after the other through the run's stream.
class EntryDecoding {
 public:
  explicit EntryDecoding(const PayloadArchive& archive);
  ~EntryDecoding();
  EntryDecoding(const EntryDecoding&) = delete;
  EntryDecoding& operator=(const EntryDecoding&) = delete;

  // The data of entry `index`, the entries of its run before it having been given already. Without
  // `keep` the data is decoded and dropped: only whether it decodes is told.
  EntryData Decode(const ArchiveEntry& entry, int32_t index, bool keep = true, EntryData spare = {});

 private:
  const PayloadArchive archive_;
  std::unique_ptr<RunDecoder> run_;
};
