// The index of a tree: every folder and file of the payload, decoded from the archive's first entry
// (kModeTreeIndex). Numbers are unsigned LEB128 (7 bits a byte, the lowest first, the high bit set on
// every byte but the last; at most 10 bytes, no needless last byte 0); names are UTF-8, one path component
// each (CheckTreeName). In order:
//
//   the version byte, 1
//   the folder count F, the file count N
//   F folder numbers: each folder's own folder        (0: the top; k: the k-th folder, which must come
//   F names: a length in bytes, then the bytes          before it, so a folder's folders come first)
//   N folder numbers: each file's folder              (0: the top; k: the k-th folder, 1 to F)
//   N names
//   N sizes in bytes
//   N times: the difference from the time before (0 before the first), zigzag-coded ((d << 1) ^ (d >> 63)
//            of the 64-bit difference, wrapping): a Windows FILETIME, 0 for none
//   N flag bytes: bit 0, the file's data is inline; no other bit
//   the inline files' data, one after the other, to the end of the index exactly
//
// The other files' data is the tree's run (the entries after the index), one file after the other in the
// index's order: the run decodes to exactly their sizes' sum. A path is its folders' names and its own,
// joined by a backslash; no separator is ever stored, so no name can reach outside the tree's folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/local_heap.h"
#include "archive/tree_names.h"

constexpr uint8_t kTreeIndexVersion = 1;
constexpr uint8_t kTreeFileInline = 0x1;

// One folder as the table keeps it: where its name is in the index, and its path's length.
struct TreeFolder {
  uint32_t parent;     // 0 the top, k the folder k - 1
  uint32_t nameAt;     // offset of the name in the index
  uint16_t nameBytes;
  uint16_t pathUnits;  // of its path from the top, in UTF-16 units
};

// One file as a walk gives it.
struct TreeFile {
  uint32_t number;  // 0 for the first
  uint32_t parent;  // 0 the top, k the folder k - 1
  const uint8_t* name;
  uint32_t nameBytes;
  uint32_t pathUnits;
  uint64_t size;
  uint64_t time;              // a FILETIME, 0 for none
  const uint8_t* inlineData;  // the data in the index for an inline file, else null
};

class TreeIndex {
 public:
  TreeIndex() = default;
  TreeIndex(const TreeIndex&) = delete;
  TreeIndex& operator=(const TreeIndex&) = delete;
  ~TreeIndex();

  // Reads and checks the whole index (size bytes, which must outlive this): CT_OK, or the CompressErrorCode
  // of the first fault, the index then holding nothing.
  int32_t Read(const uint8_t* index, size_t size);

  // Holds nothing any more, as before a Read.
  void Clear();

  uint32_t FolderCount() const { return folderCount_; }
  uint32_t FileCount() const { return fileCount_; }
  // Folder k - 1 for a folder number k of 1 to FolderCount.
  const TreeFolder& Folder(uint32_t number) const { return folders_[number - 1]; }
  const uint8_t* NameAt(uint32_t offset) const { return bytes_ + offset; }
  // The sum of the sizes of the files whose data is in the run.
  uint64_t RunBytes() const { return runBytes_; }
  // The sum of all the files' sizes.
  uint64_t FileBytes() const { return fileBytes_; }

  // The files in order, each from the one before.
  class Files {
   public:
    explicit Files(const TreeIndex& index);
    bool Next(TreeFile* file);

   private:
    const TreeIndex& index_;
    size_t parents_, names_, sizes_, times_, flags_, data_;
    uint32_t next_ = 0;
    uint64_t time_ = 0;
  };

  // The path of the item named name (nameBytes) in the folder `parent`: the folders' names from the top
  // and its own, joined by '\\', in UTF-16 (Unit: wchar_t on Windows, char16_t elsewhere), terminated.
  // Returns its length, or -1 (and nothing usable written) when it does not fit `size` units with the
  // terminator.
  template <typename Unit>
  int32_t Path(uint32_t parent, const uint8_t* name, uint32_t nameBytes, Unit* out, int32_t size) const {
    uint32_t units = 0;
    CheckTreeName(name, nameBytes, &units);
    const uint32_t length = parent == 0 ? units : Folder(parent).pathUnits + 1u + units;
    if (size < 1 || length > static_cast<uint32_t>(size - 1)) return -1;
    // From the end back: each folder's name ends where its path does.
    uint32_t end = length - units;
    PutName(name, nameBytes, out + end);
    for (; parent != 0; parent = Folder(parent).parent) {
      const TreeFolder& folder = Folder(parent);
      out[--end] = static_cast<Unit>('\\');
      end = folder.parent == 0 ? 0 : Folder(folder.parent).pathUnits + 1u;
      PutName(bytes_ + folder.nameAt, folder.nameBytes, out + end);
    }
    out[length] = 0;
    return static_cast<int32_t>(length);
  }

 private:
  // Writes a name's UTF-16 units at out.
  template <typename Unit>
  static void PutName(const uint8_t* name, uint32_t bytes, Unit* out) {
    const uint8_t* const end = name + bytes;
    char32_t c = 0;
    while (NextUtf8Character(&name, end, &c)) {
      if (c > 0xFFFF) {
        c -= 0x10000;
        *out++ = static_cast<Unit>(0xD800 + (c >> 10));
        *out++ = static_cast<Unit>(0xDC00 + (c & 0x3FF));
      } else {
        *out++ = static_cast<Unit>(c);
      }
    }
  }

  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  uint32_t folderCount_ = 0, fileCount_ = 0;
  LocalBlock table_{nullptr, nullptr};
  TreeFolder* folders_ = nullptr;
  // Where the files' columns start.
  size_t fileParents_ = 0, fileNames_ = 0, sizes_ = 0, times_ = 0, flags_ = 0, inline_ = 0;
  uint64_t runBytes_ = 0, fileBytes_ = 0;
};
