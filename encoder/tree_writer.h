// Writes a tree archive: the index of every folder and file (see TreeIndex), then one run of the files'
// data, which launchers of this version unpack into folders.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "encoder/lzma2_run_encoder.h"

class ArchiveSink;
class Workers;

struct TreeFileIn {
  std::string path;  // relative to the tree's top, UTF-8, its names joined by '/'
  std::vector<uint8_t> data;  // its bytes; none when a TreeDataSource reads them
  std::optional<uint64_t> lastWrite;  // a Windows FILETIME; none: the launcher gives it the time of its writing
  std::optional<uint64_t> sourceSize = std::nullopt;  // set: its size, its bytes read by the TreeDataSource

  uint64_t Size() const { return sourceSize.value_or(data.size()); }
};

// Reads the bytes of the files that have a sourceSize, as the run takes them: each file once, in the run's
// order, from its start to its end, in pieces. An exception it throws (a file that changed or cannot be
// read) ends the writing.
class TreeDataSource {
 public:
  virtual ~TreeDataSource() = default;
  virtual void Read(const TreeFileIn& file, uint64_t offset, std::span<uint8_t> into) = 0;
};

// The order in which the files' data goes into the run: by their folders' paths, then by their names,
// byte by byte. The files of one folder, which most often belong together, stay together. Measured on
// Python's standard library (1,406 files in 95 folders): 10,707,588 bytes so; 10,711,833 with the files
// of each folder grouped by extension, and 11,347,968 by extension first, then name: files of one kind
// from everywhere share less than the files of one folder. On 111 of Wine's DLLs in one folder (.dll,
// .exe, .drv...) the archive is 14,004,383 bytes in name order, 14,056,047 grouped by extension.
// Returns indexes into files.
std::vector<size_t> TreeFileOrder(std::span<const TreeFileIn> files);

// Whether a file at the top of the tree goes into the index itself: a setup-information file (".ist" in
// its name, as the launch plan finds it), which the launcher reads before it writes anything.
bool IsInlineTreeFile(const std::string& path);

// The index of the files (in TreeFileOrder) and folders: every folder of a file's path, and the ones in
// `folders` (relative paths as above, kept even when empty). Folders are numbered in the order of their
// paths, name by name, so that a folder's own folder comes before it. std::invalid_argument when a name
// is not one CheckTreeName lets in, or the index would not read back.
std::vector<uint8_t> TreeIndexBytes(std::span<const TreeFileIn> files, std::span<const std::string> folders);

// The whole archive: the index entry (mode 20), then the files' data that is not inline, in TreeFileOrder,
// as one run (modes 22 and 30) cut into an entry at each of the settings' segments. `encoded` hears of each
// file once its data is coded, one call at a time, not always on the caller's thread. The archive is the
// same whatever the number of workers.
std::vector<uint8_t> WriteTreeArchive(std::span<const TreeFileIn> files, std::span<const std::string> folders,
                                      Workers& workers, const std::function<void(const TreeFileIn&)>& encoded = {},
                                      const lzma_encoder::RunSettings& settings = lzma_encoder::kRunSettings);

// The same archive written to `sink` as it is coded, the run read from `source` in pieces (EncodeRunStream):
// its memory bounded by the settings and the workers, whatever the files' sizes. Inline files are in their
// data.
struct TreeArchiveWritten {
  uint64_t size;       // the archive's
  uint64_t indexEnd;   // where the index's entry ends: the archive up to there is the tree without its run
  uint64_t runBytes;   // the run's decoded size
  uint8_t dictionary;  // the run's dictionary byte (0 without a run)
};
// Told, one call at a time but not always on the caller's thread (on the one that writes the archive), of
// the files done and the bytes coded since it was last told: a large file's bytes as its segments are coded.
using TreeProgress = std::function<void(size_t files, uint64_t bytes)>;
TreeArchiveWritten WriteTreeArchive(std::span<const TreeFileIn> files, std::span<const std::string> folders,
                                   Workers& workers, ArchiveSink& sink, TreeDataSource& source,
                                   const TreeProgress& progress = {},
                                   const lzma_encoder::RunSettings& settings = lzma_encoder::kRunSettings);
