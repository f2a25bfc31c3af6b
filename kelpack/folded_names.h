// A tree's names as Windows tells them apart: in one folder, two names that FoldName makes equal (they
// differ only in case) are one item there. Of two such folders Windows makes one, the first, and writes
// the files of both into it; of two such files it can keep only one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/tree_index.h"

class FoldedNames {
 public:
  // The earlier item that a later one's name is taken for.
  struct Namesake {
    bool folder;      // else a file
    uint32_t number;  // a folder's (1 to FolderCount), or a file's
    uint32_t parent;
    const uint8_t* name;
    uint32_t nameBytes;
  };

  // Takes the index's folders, which come before all its files; the index must outlive this.
  explicit FoldedNames(const TreeIndex& index);

  // The folder into which Windows writes folder `number`'s items: itself, or the first folder of its
  // folder whose name folds as its does. 0 for 0, the top.
  uint32_t Folder(uint32_t number) const { return folders_[number]; }

  // Takes the next file, in the index's order: the earlier folder or file of its folder that Windows
  // would take it for, or none.
  std::optional<Namesake> AddFile(const TreeFile& file);

 private:
  // The name folded, in the folder Windows writes it into.
  std::u32string Key(uint32_t parent, const uint8_t* name, uint32_t bytes) const;

  std::vector<uint32_t> folders_;
  std::unordered_map<std::u32string, Namesake> seen_;
};
