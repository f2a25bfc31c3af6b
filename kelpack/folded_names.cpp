/*
 * Builds the case-folded keys by which a tree's names are compared, as Windows compares them. The
 * constructor first maps each folder to the first folder of the same parent whose name folds the
 * same way. Files are then added one at a time, each keyed by its mapped parent's number and its
 * folded name. A key already taken returns the earlier folder or file.
 */
#include "kelpack/folded_names.h"

#include <string_view>

#include "support/name_fold.h"

FoldedNames::FoldedNames(const TreeIndex& index) : folders_(index.FolderCount() + 1u, 0) {
  for (uint32_t k = 1; k <= index.FolderCount(); ++k) {
    const TreeFolder& folder = index.Folder(k);
    const uint8_t* name = index.NameAt(folder.nameAt);
    const auto [at, first] = seen_.try_emplace(Key(folder.parent, name, folder.nameBytes),
                                                Namesake{true, k, folder.parent, name, folder.nameBytes});
    // try_emplace keeps the first entry, so a later look-alike folder maps to the earlier folder's
    // number, and its own items' keys start with that number.
    folders_[k] = first ? k : at->second.number;
  }
}

std::optional<FoldedNames::Namesake> FoldedNames::AddFile(const TreeFile& file) {
  const auto [at, first] = seen_.try_emplace(Key(file.parent, file.name, file.nameBytes),
                                              Namesake{false, file.number, file.parent, file.name, file.nameBytes});
  if (first) return std::nullopt;
  return at->second;
}

std::u32string FoldedNames::Key(uint32_t parent, const uint8_t* name, uint32_t bytes) const {
  // The folder's number first, as one unit of its own: names in two folders never meet.
  std::u32string key(1, static_cast<char32_t>(folders_[parent]));
  key += FoldName(std::string_view(reinterpret_cast<const char*>(name), bytes));
  return key;
}
