/*
 * Checks a whole tree index in one pass and keeps offsets into the caller's bytes, with a table of
 * folders holding each folder's name place and path length. Because Read has checked every number,
 * name, parent and path, TakeNumber and Files::Next can decode without bounds checks. The index
 * bytes must outlive the TreeIndex and any Files made from it. A failed Read leaves the object
 * cleared.
 */
#include "archive/tree_index.h"

#include "archive/compress_error.h"

namespace {

// A number at *at: CT_OK with *at moved past it, or the fault.
int32_t ReadNumber(const uint8_t* bytes, size_t size, size_t* at, uint64_t* value) {
  uint64_t result = 0;
  for (int shift = 0;; shift += 7) {
    if (*at >= size) return CT_ERR_TREE_CUT;
    const uint8_t byte = bytes[(*at)++];
    // The tenth byte carries the 64th bit alone.
    if (shift == 63 && byte > 1) return CT_ERR_TREE_NUMBER;
    result |= uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) {
      // A final 0x00 after other bytes adds no bits and is refused, so each value has exactly one
      // encoding.
      if (byte == 0 && shift > 0) return CT_ERR_TREE_NUMBER;
      *value = result;
      return CT_OK;
    }
    if (shift == 63) return CT_ERR_TREE_NUMBER;
  }
}

// The number at *at, which a Read has found good already.
uint64_t TakeNumber(const uint8_t* bytes, size_t* at) {
  // Has no bounds check and relies on Read having passed the same bytes.
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = bytes[(*at)++];
    value |= uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return value;
  }
}

// A name's length and bytes at *at, checked: CT_OK with its offset, length and UTF-16 length.
int32_t ReadName(const uint8_t* bytes, size_t size, size_t* at, uint32_t* nameAt, uint32_t* nameBytes,
                 uint32_t* units) {
  uint64_t length = 0;
  if (const int32_t error = ReadNumber(bytes, size, at, &length)) return error;
  // The length is compared with the bytes left, so a huge length cannot overflow `*at + length`.
  if (length > size - *at) return CT_ERR_TREE_CUT;
  // Besides checking the name, CheckTreeName reports its UTF-16 unit count, which the path lengths
  // are built from.
  if (CheckTreeName(bytes + *at, static_cast<uint32_t>(length), units) != TreeNameFault::kNone) return CT_ERR_TREE_NAME;
  *nameAt = static_cast<uint32_t>(*at);
  *nameBytes = static_cast<uint32_t>(length);
  *at += length;
  return CT_OK;
}

}  // namespace

TreeIndex::~TreeIndex() { Clear(); }

void TreeIndex::Clear() {
  if (table_.handle) GiveBackLocalBlock(table_.handle);
  table_ = {nullptr, nullptr};
  folders_ = nullptr;
  bytes_ = nullptr;
  size_ = 0;
  folderCount_ = fileCount_ = 0;
  runBytes_ = fileBytes_ = 0;
}

int32_t TreeIndex::Read(const uint8_t* index, size_t size) {
  // Clearing first gives back any table left by an earlier Read.
  Clear();
  const int32_t error = [&]() -> int32_t {
    if (size < 1 || index[0] != kTreeIndexVersion) return CT_ERR_TREE_VERSION;
    size_t at = 1;
    uint64_t folders = 0, files = 0;
    if (int32_t e = ReadNumber(index, size, &at, &folders)) return e;
    if (int32_t e = ReadNumber(index, size, &at, &files)) return e;
    // Every item takes at least two bytes of the index: counts beyond it are cut short.
    if (folders > size / 2 || files > size / 2) return CT_ERR_TREE_CUT;
    bytes_ = index;
    size_ = size;
    folderCount_ = static_cast<uint32_t>(folders);
    fileCount_ = static_cast<uint32_t>(files);
    if (folders > 0) {
      if (folders > INT32_MAX / sizeof(TreeFolder)) return CT_ERR_TREE_NO_MEMORY;
      table_ = TakeLocalBlock(static_cast<int32_t>(folders * sizeof(TreeFolder)), false);
      if (!table_.handle) return CT_ERR_TREE_NO_MEMORY;
      folders_ = reinterpret_cast<TreeFolder*>(table_.data);
    }
    for (uint32_t k = 0; k < folderCount_; ++k) {
      uint64_t parent = 0;
      if (int32_t e = ReadNumber(index, size, &at, &parent)) return e;
      // The parent must be 0 or one of the k folders already read, so the folders form a tree with
      // no cycle. Each parent's path length is also known before its children are read.
      if (parent > k) return CT_ERR_TREE_PARENT;
      folders_[k].parent = static_cast<uint32_t>(parent);
    }
    for (uint32_t k = 0; k < folderCount_; ++k) {
      TreeFolder& folder = folders_[k];
      uint32_t nameAt = 0, nameBytes = 0, units = 0;
      if (int32_t e = ReadName(index, size, &at, &nameAt, &nameBytes, &units)) return e;
      // A path is the parent's path plus a separator plus the name: a 10-unit parent and a 4-unit
      // name give 15.
      const uint32_t path = folder.parent == 0 ? units : Folder(folder.parent).pathUnits + 1u + units;
      if (path > kTreePathMaxUnits) return CT_ERR_TREE_PATH;
      folder.nameAt = nameAt;
      folder.nameBytes = static_cast<uint16_t>(nameBytes);
      folder.pathUnits = static_cast<uint16_t>(path);
    }
    fileParents_ = at;
    for (uint32_t k = 0; k < fileCount_; ++k) {
      uint64_t parent = 0;
      if (int32_t e = ReadNumber(index, size, &at, &parent)) return e;
      if (parent > folderCount_) return CT_ERR_TREE_PARENT;
    }
    fileNames_ = at;
    // The parents are walked a second time without checks, since the loop above has verified them.
    size_t parents = fileParents_;
    for (uint32_t k = 0; k < fileCount_; ++k) {
      const uint64_t parent = TakeNumber(index, &parents);
      uint32_t nameAt = 0, nameBytes = 0, units = 0;
      if (int32_t e = ReadName(index, size, &at, &nameAt, &nameBytes, &units)) return e;
      const uint32_t path = parent == 0 ? units : Folder(static_cast<uint32_t>(parent)).pathUnits + 1u + units;
      if (path > kTreePathMaxUnits) return CT_ERR_TREE_PATH;
    }
    sizes_ = at;
    for (uint32_t k = 0; k < fileCount_; ++k) {
      uint64_t fileSize = 0;
      if (int32_t e = ReadNumber(index, size, &at, &fileSize)) return e;
    }
    times_ = at;
    for (uint32_t k = 0; k < fileCount_; ++k) {
      uint64_t time = 0;
      if (int32_t e = ReadNumber(index, size, &at, &time)) return e;
    }
    flags_ = at;
    // One flag byte per file must fit in what is left of the index.
    if (fileCount_ > size - at) return CT_ERR_TREE_CUT;
    inline_ = at + fileCount_;
    size_t sizes = sizes_;
    uint64_t inlineBytes = 0;
    for (uint32_t k = 0; k < fileCount_; ++k) {
      const uint8_t flags = index[at++];
      const uint64_t fileSize = TakeNumber(index, &sizes);
      if (flags & ~kTreeFileInline) return CT_ERR_TREE_FLAGS;
      // Inline files add to inlineBytes, and all others to runBytes_.
      uint64_t& sum = (flags & kTreeFileInline) ? inlineBytes : runBytes_;
      if (fileSize > UINT64_MAX - sum) return CT_ERR_TREE_NUMBER;
      sum += fileSize;
      // Inline data lies in the index: more of it than the index holds is cut short.
      if (inlineBytes > size - inline_) return CT_ERR_TREE_CUT;
    }
    // The inline data must end exactly at the end of the index, with no byte after it.
    if (inlineBytes != size - inline_) return CT_ERR_TREE_TRAILING;
    if (runBytes_ > UINT64_MAX - inlineBytes) return CT_ERR_TREE_NUMBER;
    fileBytes_ = runBytes_ + inlineBytes;
    return CT_OK;
  }();
  // A failure clears the half-set table and counts.
  if (error != CT_OK) Clear();
  return error;
}

// Each cursor starts at its own table's offset, recorded by Read.
TreeIndex::Files::Files(const TreeIndex& index)
    : index_(index),
      parents_(index.fileParents_),
      names_(index.fileNames_),
      sizes_(index.sizes_),
      times_(index.times_),
      flags_(index.flags_),
      data_(index.inline_) {}

// Moves all six cursors by one file in step, so files come only in order, from first to last. The
// times are rebuilt by adding each zigzag difference to time_, and the inline data is taken from
// the shared data_ cursor.
bool TreeIndex::Files::Next(TreeFile* file) {
  if (next_ >= index_.fileCount_) return false;
  const uint8_t* bytes = index_.bytes_;
  file->number = next_++;
  file->parent = static_cast<uint32_t>(TakeNumber(bytes, &parents_));
  file->nameBytes = static_cast<uint32_t>(TakeNumber(bytes, &names_));
  file->name = bytes + names_;
  names_ += file->nameBytes;
  uint32_t units = 0;
  // Read has already checked this name; the call is repeated only for its unit count.
  CheckTreeName(file->name, file->nameBytes, &units);
  file->pathUnits = file->parent == 0 ? units : index_.Folder(file->parent).pathUnits + 1u + units;
  file->size = TakeNumber(bytes, &sizes_);
  const uint64_t delta = TakeNumber(bytes, &times_);
  // Undoes the zigzag: delta 1 subtracts 1 from the running time and delta 2 adds 1.
  time_ += (delta >> 1) ^ (0 - (delta & 1));
  file->time = time_;
  file->inlineData = nullptr;
  if (bytes[flags_++] & kTreeFileInline) {
    file->inlineData = bytes + data_;
    data_ += file->size;
  }
  return true;
}
