// A tree's folders and files as kelpack shows them: UTF-8, '/' between the names on every platform, a
// folder's path ending with '/'. The index lets no control character in, nor bytes that are not UTF-8;
// they would still be shown as \xNN, as in an entry's name, never sent to the terminal as they are.
#pragma once

#include <cstdint>
#include <string>

#include "archive/tree_index.h"

// One name as it is stored.
std::string TreeNameText(const uint8_t* name, uint32_t bytes);

// The path of folder `number` (1 to FolderCount) from the top, with its last '/'; "" for 0, the top.
std::string TreeFolderText(const TreeIndex& index, uint32_t number);

// The path of the item named name (bytes) in the folder `parent`.
std::string TreePathText(const TreeIndex& index, uint32_t parent, const uint8_t* name, uint32_t bytes);
