// The folder a tree is extracted into, and the folders and files made in it, so that nothing is ever
// written outside it, whatever the tree names or the folder holds already. Each name comes from the
// index alone, one component, never a path; a folder that is there already as a symbolic link (any
// reparse point on Windows) or as a file is not written through; a file is made under its own name only
// where nothing is there, else written under a temporary name in its folder and renamed over its own at
// its end, so that a link there is replaced, never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class TreeTarget {
 public:
  // Opens the folder, which must exist; folderCount numbers the tree's folders. KelpackError when it
  // cannot be opened.
  TreeTarget(const std::filesystem::path& folder, uint32_t folderCount);
  TreeTarget(const TreeTarget&) = delete;
  TreeTarget& operator=(const TreeTarget&) = delete;
  ~TreeTarget();

  // Makes the folder `number` (1 to folderCount), named name (UTF-8, nameBytes) in the folder `parent`
  // (0: the top; else one that MakeFolder made), or takes the one there. False, and why not in *why,
  // when it cannot be made or is not a folder to write through.
  bool MakeFolder(uint32_t number, uint32_t parent, const uint8_t* name, uint32_t nameBytes, std::string* why);

  // A file, one at a time: begun in the folder `parent`, written, then given its time (a FILETIME; 0 keeps
  // the time of its writing) and its name. A time the system refuses goes to *timeNote, and the file is
  // written all the same. False, with *why, when the file cannot be written; then nothing of it is left,
  // and whatever was at its name is as it was.
  bool BeginFile(uint32_t parent, const uint8_t* name, uint32_t nameBytes, std::string* why);
  bool Write(const uint8_t* bytes, size_t size, std::string* why);
  bool EndFile(uint64_t time, std::string* why, std::string* timeNote);
  // Drops the file begun, its temporary name with it.
  void DropFile();

 private:
  struct Place;
  std::unique_ptr<Place> place_;
};
