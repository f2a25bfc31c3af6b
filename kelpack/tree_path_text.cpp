#include "kelpack/tree_path_text.h"

#include <cstdio>
#include <vector>

#include "archive/tree_names.h"

std::string TreeNameText(const uint8_t* name, uint32_t bytes) {
  std::string shown;
  shown.reserve(bytes);
  const uint8_t* const end = name + bytes;
  for (const uint8_t* at = name; at < end;) {
    const uint8_t* const start = at;
    char32_t c = 0;
    if (NextUtf8Character(&at, end, &c) && c >= 32 && c != 127) {
      shown.append(reinterpret_cast<const char*>(start), static_cast<size_t>(at - start));
      continue;
    }
    // A control character, or a byte of a name the index refuses as not UTF-8.
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", *start);
    shown += escaped;
    at = start + 1;
  }
  return shown;
}

std::string TreeFolderText(const TreeIndex& index, uint32_t number) {
  // From the folder up, then written from the top down: a tree may nest folders thousands deep.
  std::vector<uint32_t> chain;
  for (; number != 0; number = index.Folder(number).parent) chain.push_back(number);
  std::string path;
  for (auto folder = chain.rbegin(); folder != chain.rend(); ++folder) {
    const TreeFolder& f = index.Folder(*folder);
    path += TreeNameText(index.NameAt(f.nameAt), f.nameBytes);
    path += '/';
  }
  return path;
}

std::string TreePathText(const TreeIndex& index, uint32_t parent, const uint8_t* name, uint32_t bytes) {
  return TreeFolderText(index, parent) + TreeNameText(name, bytes);
}
