// A tree payload read back whole in the tests: every file by its path ('/' between its names, UTF-8) with
// its bytes and time, and every folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/tree_payload.h"

class TreeReader final : public TreeFileVisitor {
 public:
  struct File {
    std::vector<uint8_t> bytes;
    uint64_t time = 0;
  };

  explicit TreeReader(const TreeIndex& index) : index_(index) {
    for (uint32_t k = 1; k <= index.FolderCount(); ++k) {
      const TreeFolder& folder = index.Folder(k);
      folders.push_back(PathOf(folder.parent, index.NameAt(folder.nameAt), folder.nameBytes));
    }
  }
  bool Begin(const TreeFile& file) override {
    current_ = PathOf(file.parent, file.name, file.nameBytes);
    files[current_] = {{}, file.time};
    return true;
  }
  bool Take(const uint8_t* bytes, size_t size) override {
    files[current_].bytes.insert(files[current_].bytes.end(), bytes, bytes + size);
    return true;
  }
  bool End(const TreeFile&, const uint8_t*) override { return true; }

  std::map<std::string, File> files;
  std::vector<std::string> folders;

 private:
  std::string PathOf(uint32_t parent, const uint8_t* name, uint32_t bytes) const {
    std::string path(reinterpret_cast<const char*>(name), bytes);
    for (; parent != 0; parent = index_.Folder(parent).parent) {
      const TreeFolder& folder = index_.Folder(parent);
      path = std::string(reinterpret_cast<const char*>(index_.NameAt(folder.nameAt)), folder.nameBytes) + "/" + path;
    }
    return path;
  }

  const TreeIndex& index_;
  std::string current_;
};
