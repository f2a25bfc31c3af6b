/*
 * Builds a tree archive. LayOut numbers the folders, serializes the index as columns of numbers
 * and names, and reads the index back with TreeIndex before anything is written. WriteTree then
 * adds the index as one LZMA2-coded entry. It gathers the non-inline files in TreeFileOrder into a
 * single run and streams that through EncodeRunStream, whose segment callback appends each
 * segment's chunks as an entry. The first entry is kept and rewritten once the dictionary byte is
 * known. RunReader serves the encoder's in-order reads from in-memory data or from a
 * TreeDataSource.
 */
#include "encoder/tree_writer.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>
#include <tuple>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/tree_index.h"
#include "encoder/archive_sink.h"
#include "encoder/archive_writer.h"
#include "encoder/lzma2_encoder.h"
#include "encoder/lzma2_chunks.h"
#include "encoder/lzma2_run_encoder.h"
#include "encoder/lzma2_run_stream.h"
#include "support/text_utilities.h"

namespace {

using Names = std::vector<std::string>;

// "a/b/c" gives {"a","b","c"}, "a/" gives {"a",""}, and a path without a slash gives one name.
Names Split(const std::string& path) {
  Names names;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
    names.push_back(path.substr(start, slash - start));
  names.push_back(path.substr(start));
  return names;
}

// Seven bits per byte, lowest group first, with the high bit set while more follow. For example,
// 300 gives 0xAC 0x02, and 0 gives one 0 byte.
void PutNumber(std::vector<uint8_t>& out, uint64_t value) {
  do {
    const uint8_t low = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
    out.push_back(value ? static_cast<uint8_t>(low | 0x80) : low);
  } while (value);
}

// The byte length goes first as a number, then the raw bytes, but only after CheckTreeName accepts
// the name.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  if (CheckTreeName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()), nullptr) !=
      TreeNameFault::kNone)
    throw std::invalid_argument("the name '" + name + "' cannot be written on Windows as it is");
  PutNumber(out, name.size());
  out.insert(out.end(), name.begin(), name.end());
}

// The tree as the index lays it out.
struct Layout {
  std::vector<size_t> order;                 // the files, in the index's order
  // Each entry is zero until LayOut numbers them all.
  std::map<Names, uint32_t> folderNumbers;   // 1 for the first folder
  std::vector<uint8_t> index;
};

// The empty path is the tree's top, folder 0. Any other path must have been added by LayOut, or
// at() throws.
uint32_t FolderNumber(const Layout& layout, const Names& names) {
  if (names.empty()) return 0;
  return layout.folderNumbers.at(names);
}

Layout LayOut(std::span<const TreeFileIn> files, std::span<const std::string> folders) {
  Layout layout;
  layout.order = TreeFileOrder(files);
  // This adds the path and every shorter prefix of it. emplace ignores paths already present.
  const auto addFolders = [&](Names names) {
    for (; !names.empty(); names.pop_back()) layout.folderNumbers.emplace(names, 0);
  };
  for (const std::string& folder : folders) addFolders(Split(folder));
  for (const TreeFileIn& file : files) {
    Names names = Split(file.path);
    // This drops the file's own name, so a file at the top adds no folder.
    names.pop_back();
    addFolders(names);
  }
  // A map orders paths name by name: a folder before the folders in it.
  uint32_t number = 0;
  // Names compare element by element, so {"a"} < {"a","b"} < {"b"}. This numbers a = 1, a/b = 2
  // and b = 3, and a parent always gets a smaller number than its children.
  for (auto& [names, folderNumber] : layout.folderNumbers) folderNumber = ++number;

  std::vector<uint8_t>& out = layout.index;
  // The layout is the version, the folder and file counts, then one column at a time: folder
  // parents, folder names, file folders, file names, sizes, times, flags, and inline data.
  out.push_back(kTreeIndexVersion);
  PutNumber(out, layout.folderNumbers.size());
  PutNumber(out, files.size());
  for (const auto& [names, folderNumber] : layout.folderNumbers)
    PutNumber(out, FolderNumber(layout, Names(names.begin(), names.end() - 1)));
  for (const auto& [names, folderNumber] : layout.folderNumbers) PutName(out, names.back());
  std::vector<Names> paths;
  for (const size_t i : layout.order) paths.push_back(Split(files[i].path));
  for (const Names& names : paths) PutNumber(out, FolderNumber(layout, Names(names.begin(), names.end() - 1)));
  for (const Names& names : paths) PutName(out, names.back());
  for (const size_t i : layout.order) PutNumber(out, files[i].Size());
  // Times are written as differences from the previous file, zigzag-mapped so small negatives stay
  // small: d becomes d << 1 ^ d >> 63. A missing time counts as 0. For example, times 100 then 90
  // write 200 then 19.
  uint64_t time = 0;
  for (const size_t i : layout.order) {
    const uint64_t next = files[i].lastWrite.value_or(0);
    const int64_t difference = static_cast<int64_t>(next - time);
    PutNumber(out, static_cast<uint64_t>(difference) << 1 ^ static_cast<uint64_t>(difference >> 63));
    time = next;
  }
  // Each file gets one flag byte. The inline files' bytes follow all the flags, in the same order.
  for (const size_t i : layout.order) out.push_back(IsInlineTreeFile(files[i].path) ? kTreeFileInline : 0);
  for (const size_t i : layout.order)
    if (IsInlineTreeFile(files[i].path)) out.insert(out.end(), files[i].data.begin(), files[i].data.end());

  // A read failure throws here, before the caller sends anything to a sink.
  TreeIndex check;
  if (const int32_t error = check.Read(out.data(), out.size()); error != CT_OK)
    throw std::invalid_argument("the tree's index does not read back (code " + std::to_string(error) +
                                "): a path is too long for Windows, or a name cannot be written as it is");
  return layout;
}

}  // namespace

// The key splits at the last slash, so top-level files have an empty folder and sort first.
// stable_sort keeps equal paths in their input order.
std::vector<size_t> TreeFileOrder(std::span<const TreeFileIn> files) {
  struct Key {
    std::string folder, name;
  };
  std::vector<Key> keys;
  keys.reserve(files.size());
  for (const TreeFileIn& file : files) {
    const size_t slash = file.path.rfind('/');
    keys.push_back(slash == std::string::npos ? Key{std::string(), file.path}
                                              : Key{file.path.substr(0, slash), file.path.substr(slash + 1)});
  }
  std::vector<size_t> order(files.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::tie(keys[a].folder, keys[a].name) < std::tie(keys[b].folder, keys[b].name);
  });
  return order;
}

// Only top-level paths qualify. The name is converted by TreeNameAnsi into a buffer one byte
// longer than the path, then searched for ".ist" with TextFind.
bool IsInlineTreeFile(const std::string& path) {
  if (path.find('/') != std::string::npos) return false;
  std::vector<char> ansi(path.size() + 1);
  TreeNameAnsi(reinterpret_cast<const uint8_t*>(path.data()), static_cast<uint32_t>(path.size()), ansi.data(),
               static_cast<int32_t>(ansi.size()));
  return TextFind(ansi.data(), ".ist", false, 0) != 0;
}

std::vector<uint8_t> TreeIndexBytes(std::span<const TreeFileIn> files, std::span<const std::string> folders) {
  return LayOut(files, folders).index;
}

namespace {

// The bytes of files with none of their own come from the source; the others' from their data.
class RunReader {
 public:
  RunReader(std::span<const TreeFileIn* const> files, TreeDataSource* source) : files_(files), source_(source) {}

  // Each call must start where the previous one ended, and it may span several files. For files of
  // 3 and 5 bytes, Read(0, 4 bytes) copies 3 from the first. The next pass finds 0 left and moves
  // on, then copies 1 byte from the second. Empty files are skipped the same way.
  void Read(uint64_t offset, std::span<uint8_t> into) {
    if (offset != next_) throw std::logic_error("the run is read in order");
    while (!into.empty()) {
      if (file_ == files_.size()) throw std::logic_error("the run is read past its files");
      const TreeFileIn& file = *files_[file_];
      const uint64_t left = file.Size() - inFile_;
      if (left == 0) {
        ++file_;
        inFile_ = 0;
        continue;
      }
      const size_t count = static_cast<size_t>(std::min<uint64_t>(left, into.size()));
      // A file with sourceSize is read through the source at its own offset; otherwise its data is
      // copied.
      if (file.sourceSize) {
        if (!source_) throw std::invalid_argument(file.path + ": its bytes are read from a source, and none is given");
        source_->Read(file, inFile_, into.first(count));
      } else {
        std::copy_n(file.data.begin() + static_cast<ptrdiff_t>(inFile_), count, into.begin());
      }
      inFile_ += count;
      next_ += count;
      into = into.subspan(count);
    }
  }

 private:
  std::span<const TreeFileIn* const> files_;
  TreeDataSource* source_;
  // file_ is the file being read, inFile_ the position within it, and next_ the run offset the
  // next Read must start at.
  size_t file_ = 0;
  uint64_t inFile_ = 0;
  uint64_t next_ = 0;
};

TreeArchiveWritten WriteTree(std::span<const TreeFileIn> files, std::span<const std::string> folders, Workers& workers,
                   ArchiveSink& sink, TreeDataSource* source, const std::function<void(const TreeFileIn&)>& encoded,
                   const TreeProgress& progress, const lzma_encoder::RunSettings& settings) {
  // LayOut throws on a bad name before the sink receives anything.
  const Layout layout = LayOut(files, folders);
  ArchiveStreamWriter archive(sink);
  archive.Add(EntryOf(kModeTreeIndex, {}, {}, EncodeLzma2Data(layout.index, workers), layout.index.size()));
  // indexEnd is the archive size right after the index entry. The dictionary stays 0 unless a run
  // is written.
  TreeArchiveWritten written{0, archive.Size(), 0, 0};

  // The run: the files' data one after the other, cut into an entry at every segment's end.
  std::vector<const TreeFileIn*> inRun;
  std::vector<uint64_t> fileEnds;
  uint64_t size = 0;
  for (const size_t i : layout.order) {
    // Inline files are already inside the index, so they are reported done at once, with their
    // sizes counted as progress.
    if (IsInlineTreeFile(files[i].path)) {
      if (files[i].sourceSize) throw std::invalid_argument(files[i].path + ": an inline file's data is in memory");
      if (encoded) encoded(files[i]);
      if (progress) progress(1, files[i].Size());
      continue;
    }
    inRun.push_back(&files[i]);
    size += files[i].Size();
    // fileEnds holds cumulative ends. For sizes 3, 0 and 5 it holds 3, 3 and 8.
    fileEnds.push_back(size);
  }
  size_t told = 0;  // the files told of
  uint64_t toldBytes = 0;
  // This reports every file whose data ends at or before codedTo. tell(0) reports empty files at
  // the run's start. progress hears only of counts that changed.
  const auto tell = [&](uint64_t codedTo) {
    const size_t before = told;
    for (; told < inRun.size() && fileEnds[told] <= codedTo; ++told)
      if (encoded) encoded(*inRun[told]);
    if (progress && (told > before || codedTo > toldBytes)) progress(told - before, codedTo - toldBytes);
    toldBytes = codedTo;
  };
  tell(0);
  written.runBytes = size;
  // With no run, the archive is the index entry alone.
  if (size == 0) {
    written.size = archive.Size();
    return written;
  }

  const uint64_t segmentSize = settings.segmentSize;
  // This rounds up. A size of 10 with segments of 4 gives 3 entries of 4, 4 and 2 decoded bytes.
  const size_t segments = static_cast<size_t>((size + segmentSize - 1) / segmentSize);
  const auto modeOf = [](size_t index) { return index == 0 ? kModeTreeData : kModeTreeDataContinues; };
  const auto decodedSizeOf = [&](size_t index) {
    const uint64_t start = index * segmentSize;
    return static_cast<size_t>(std::min(size, start + segmentSize) - start);
  };
  // The first entry starts with the dictionary byte, known at the end: it is written with a stand-in and
  // written again then, its chunks kept till then.
  std::vector<uint8_t> firstStored;
  uint64_t firstOffset = 0;
  RunReader reader(inRun, source);
  const uint8_t dictionary = lzma_encoder::EncodeRunStream(
      size, settings, workers,
      {[&](uint64_t offset, std::span<uint8_t> into) { reader.Read(offset, into); },
       [&](size_t index, std::vector<uint8_t>& chunks) {
         // Two zero bytes are put before the first segment's chunks. Byte 1 is later overwritten
         // with the dictionary byte, and the last segment ends with kEndOfStream.
         if (index == 0) chunks.insert(chunks.begin(), {0, 0});
         if (index + 1 == segments) chunks.push_back(lzma_encoder::kEndOfStream);
         if (index == 0) firstOffset = archive.Size();
         archive.AddData(modeOf(index), chunks, decodedSizeOf(index));
         // The swap keeps the first entry's data without copying, for the rewrite after encoding.
         if (index == 0) firstStored.swap(chunks);
         // Progress is reported up to this segment's end, capped at the run's size.
         tell(std::min(size, (index + 1) * segmentSize));
       }});
  // Once EncodeRunStream has returned the dictionary, the first entry is written again at its
  // recorded offset with the same mode and decoded size.
  firstStored[1] = dictionary;
  archive.ReplaceData(firstOffset, modeOf(0), firstStored, decodedSizeOf(0));
  written.size = archive.Size();
  written.dictionary = dictionary;
  return written;
}

}  // namespace

TreeArchiveWritten WriteTreeArchive(std::span<const TreeFileIn> files, std::span<const std::string> folders,
                                   Workers& workers, ArchiveSink& sink, TreeDataSource& source,
                          const TreeProgress& progress, const lzma_encoder::RunSettings& settings) {
  return WriteTree(files, folders, workers, sink, &source, {}, progress, settings);
}

std::vector<uint8_t> WriteTreeArchive(std::span<const TreeFileIn> files, std::span<const std::string> folders,
                                      Workers& workers, const std::function<void(const TreeFileIn&)>& encoded,
                                      const lzma_encoder::RunSettings& settings) {
  // The memory sink gets no source, so a file with sourceSize throws in RunReader when the run
  // reaches it.
  MemoryArchiveSink sink;
  WriteTree(files, folders, workers, sink, nullptr, encoded, {}, settings);
  return sink.Take();
}
