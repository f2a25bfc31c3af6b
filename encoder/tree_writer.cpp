#include "encoder/tree_writer.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>
#include <tuple>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/tree_index.h"
#include "encoder/archive_writer.h"
#include "encoder/lzma2_encoder.h"
#include "encoder/lzma2_run_encoder.h"
#include "support/text_utilities.h"

namespace {

using Names = std::vector<std::string>;

Names Split(const std::string& path) {
  Names names;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
    names.push_back(path.substr(start, slash - start));
  names.push_back(path.substr(start));
  return names;
}

void PutNumber(std::vector<uint8_t>& out, uint64_t value) {
  do {
    const uint8_t low = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
    out.push_back(value ? static_cast<uint8_t>(low | 0x80) : low);
  } while (value);
}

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
  std::map<Names, uint32_t> folderNumbers;   // 1 for the first folder
  std::vector<uint8_t> index;
};

uint32_t FolderNumber(const Layout& layout, const Names& names) {
  if (names.empty()) return 0;
  return layout.folderNumbers.at(names);
}

Layout LayOut(std::span<const TreeFileIn> files, std::span<const std::string> folders) {
  Layout layout;
  layout.order = TreeFileOrder(files);
  const auto addFolders = [&](Names names) {
    for (; !names.empty(); names.pop_back()) layout.folderNumbers.emplace(names, 0);
  };
  for (const std::string& folder : folders) addFolders(Split(folder));
  for (const TreeFileIn& file : files) {
    Names names = Split(file.path);
    names.pop_back();
    addFolders(names);
  }
  // A map orders paths name by name: a folder before the folders in it.
  uint32_t number = 0;
  for (auto& [names, folderNumber] : layout.folderNumbers) folderNumber = ++number;

  std::vector<uint8_t>& out = layout.index;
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
  for (const size_t i : layout.order) PutNumber(out, files[i].data.size());
  uint64_t time = 0;
  for (const size_t i : layout.order) {
    const uint64_t next = files[i].lastWrite.value_or(0);
    const int64_t difference = static_cast<int64_t>(next - time);
    PutNumber(out, static_cast<uint64_t>(difference) << 1 ^ static_cast<uint64_t>(difference >> 63));
    time = next;
  }
  for (const size_t i : layout.order) out.push_back(IsInlineTreeFile(files[i].path) ? kTreeFileInline : 0);
  for (const size_t i : layout.order)
    if (IsInlineTreeFile(files[i].path)) out.insert(out.end(), files[i].data.begin(), files[i].data.end());

  TreeIndex check;
  if (const int32_t error = check.Read(out.data(), out.size()); error != CT_OK)
    throw std::invalid_argument("the tree's index does not read back (code " + std::to_string(error) +
                                "): a path is too long for Windows, or a name cannot be written as it is");
  return layout;
}

}  // namespace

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

std::vector<uint8_t> WriteTreeArchive(std::span<const TreeFileIn> files, std::span<const std::string> folders,
                                      Workers& workers, const std::function<void(const TreeFileIn&)>& encoded,
                                      const lzma_encoder::RunSettings& settings) {
  const Layout layout = LayOut(files, folders);
  std::vector<std::vector<uint8_t>> entries;
  entries.push_back(EntryOf(kModeTreeIndex, {}, {}, EncodeLzma2Data(layout.index, workers), layout.index.size()));

  // The run: the files' data one after the other, cut into an entry at every segment's end.
  std::vector<const TreeFileIn*> inRun;
  std::vector<uint8_t> run;
  std::vector<size_t> fileEnds;
  for (const size_t i : layout.order) {
    if (IsInlineTreeFile(files[i].path)) {
      if (encoded) encoded(files[i]);
      continue;
    }
    inRun.push_back(&files[i]);
    run.insert(run.end(), files[i].data.begin(), files[i].data.end());
    fileEnds.push_back(run.size());
  }
  const size_t segment = settings.segmentSize;
  std::vector<size_t> partEnds;
  for (size_t end = segment; end < run.size(); end += segment) partEnds.push_back(end);
  if (!run.empty()) partEnds.push_back(run.size());
  // The files whose data ends in each part, the empty ones before any data in the first.
  std::vector<size_t> firstFileAfter(partEnds.size());
  for (size_t p = 0; p < partEnds.size(); ++p)
    firstFileAfter[p] = static_cast<size_t>(std::upper_bound(fileEnds.begin(), fileEnds.end(), partEnds[p]) - fileEnds.begin());
  const std::vector<std::vector<uint8_t>> parts =
      lzma_encoder::EncodeRunParts(run, partEnds, settings, workers, [&](size_t p) {
        if (!encoded) return;
        for (size_t f = p == 0 ? 0 : firstFileAfter[p - 1]; f < firstFileAfter[p]; ++f) encoded(*inRun[f]);
      });
  if (encoded && parts.empty())
    for (const TreeFileIn* file : inRun) encoded(*file);
  std::vector<uint8_t>().swap(run);
  for (size_t p = 0; p < parts.size(); ++p) {
    const size_t start = p == 0 ? 0 : partEnds[p - 1];
    entries.push_back(EntryOf(p == 0 ? kModeTreeData : kModeTreeDataContinues, {}, {}, parts[p], partEnds[p] - start));
  }
  return ArchiveOf(std::move(entries));
}
