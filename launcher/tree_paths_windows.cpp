/*
 * Builds each tree item's long-path form in one heap buffer, the top folder's path and then the
 * item's path from the index, with scratch room behind.
 */
#include "launcher/tree_paths.h"

#include <windows.h>

#include "launcher/long_path.h"

TreePaths::~TreePaths() {
  if (buffer_) HeapFree(GetProcessHeap(), 0, buffer_);
}

bool TreePaths::Start(const wchar_t* folder) {
  if (!buffer_) {
    buffer_ = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, sizeof(wchar_t) * (kSize + kScratchSize)));
    if (!buffer_) return false;
    part_ = buffer_ + kSize;
  }
  // 264 characters is the room kSize keeps for the folder, ahead of the backslash and the tree's
  // path.
  const int length = LongPathOf(folder, buffer_, 264);
  if (length == 0) return false;
  // A drive's root keeps its backslash.
  relativeAt_ = buffer_[length - 1] == L'\\' ? length : length + 1;
  buffer_[length] = L'\\';
  buffer_[relativeAt_] = 0;
  part_[0] = 0;
  return true;
}

bool TreePaths::Of(const TreeIndex& index, uint32_t parent, const uint8_t* name, uint32_t nameBytes) {
  return index.Path(parent, name, nameBytes, buffer_ + relativeAt_, kSize - relativeAt_) >= 0;
}
