// The full paths of a tree's folders and files below the folder it is written into, in the long-path form
// (see LongPathOf), built one at a time in a buffer of the largest size a tree's path takes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "archive/tree_index.h"
#include "launcher/file_writing.h"

class TreePaths {
 public:
  TreePaths() = default;
  TreePaths(const TreePaths&) = delete;
  TreePaths& operator=(const TreePaths&) = delete;
  ~TreePaths();

  // Below `folder` (a full path). False when its long-path form or the buffer cannot be had.
  bool Start(const wchar_t* folder);

  // The path of the item named name in the folder `parent` (0: the top); false when it does not fit,
  // which a checked index never gives.
  bool Of(const TreeIndex& index, uint32_t parent, const uint8_t* name, uint32_t nameBytes);

  const wchar_t* full() const { return buffer_; }
  // The same from the folder on, as the log and the messages name it: bin\app.dll.
  const wchar_t* relative() const { return buffer_ + relativeAt_; }
  // Room for a part file's path beside the item (see CreateWriteFile), or for any name beside the item
  // (kScratchSize characters).
  wchar_t* part() const { return part_; }
  static constexpr int kScratchSize = 264 + 1 + static_cast<int>(kTreePathMaxUnits) + 1 + MAX_PATH;

 private:
  static constexpr int kSize = 264 + 1 + static_cast<int>(kTreePathMaxUnits) + 1;

  wchar_t* buffer_ = nullptr;
  wchar_t* part_ = nullptr;
  int relativeAt_ = 0;
};
