/*
 * Turns the faults of a tree archive into one sentence each, naming the entry at fault.
 * TreeOpenFault explains why opening the tree failed; for a refused name it decodes the index
 * again and walks it with ReadNumber to find the first bad name and the folder that holds it.
 * TreeReading::Fault walks the run's entries to blame the damaged or undecodable one, then adds
 * the files it takes with it. AfterTreeFault tells what follows the tree's entries.
 */
#include "kelpack/tree_faults.h"

#include <vector>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/lzma2_decoder.h"
#include "archive/tree_names.h"
#include "kelpack/entry_check.h"
#include "kelpack/tree_path_text.h"

namespace {

const char kIndex[] = "entry 0 (the tree's index)";

std::string RunEntry(int32_t index) { return "entry " + std::to_string(index) + " (the tree's run)"; }

// A number of the index at *at, as TreeIndex reads it; false when it runs past the end.
bool ReadNumber(const std::vector<uint8_t>& index, size_t* at, uint64_t* value) {
  *value = 0;
  // Seven bits a byte, lowest first, while the top bit is set: 0x96 0x01 gives 0x16 | 1 << 7 =
  // 150. The shifts 0 to 63 allow ten bytes, and a tenth byte that still carries the top bit gives
  // false.
  for (int shift = 0; shift < 64; shift += 7) {
    if (*at >= index.size()) return false;
    const uint8_t byte = index[(*at)++];
    *value |= uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

std::string NameFaultText(TreeNameFault fault) {
  switch (fault) {
    // kNone falls through to the empty text after the switch.
    case TreeNameFault::kNone: break;
    case TreeNameFault::kEmpty: return "it is empty";
    case TreeNameFault::kDots: return "it is the folder itself or the one above it";
    case TreeNameFault::kNotUtf8: return "it is not UTF-8";
    case TreeNameFault::kTooLong: return "it is longer than 255 UTF-16 units";
    case TreeNameFault::kControl: return "it holds a control character";
    case TreeNameFault::kReserved:
      return "it holds one of \\ / : * ? \" < > |, which Windows takes for a separator, a stream or a wildcard";
    case TreeNameFault::kTrailing: return "it ends with a blank or a dot, which Windows drops";
    case TreeNameFault::kDevice:
      return "it is a device's name (CON, PRN, AUX, NUL, COM1, LPT1...), which Windows opens in any folder";
  }
  return "";
}

// The first name of the decoded index that CheckTreeName refuses, in words: the index is read as far as
// its names only, which TreeIndex found good up to that name.
std::string BadNameText(const std::vector<uint8_t>& index) {
  struct Item {
    uint64_t parent;
    size_t nameAt;
    uint32_t nameBytes;
  };
  std::vector<Item> folders;
  const auto folderText = [&](uint64_t number) {
    std::string path;
    // Folder numbers count from 1, and 0 is the top. A number past the folders read so far ends
    // the climb, so an unknown parent gives a partial path rather than a read past the vector.
    for (; number != 0 && number <= folders.size(); number = folders[number - 1].parent) {
      const Item& folder = folders[number - 1];
      path = TreeNameText(index.data() + folder.nameAt, folder.nameBytes) + "/" + path;
    }
    return path.empty() ? std::string("at the top of the tree") : "in " + path;
  };
  // Starts at 1 to skip the version byte, then reads the folder count and the file count.
  size_t at = 1;
  uint64_t counts[2] = {0, 0};
  if (!ReadNumber(index, &at, &counts[0]) || !ReadNumber(index, &at, &counts[1])) return {};
  // Kind 0 is the folders and kind 1 the files; each kind holds all its parents' numbers first,
  // then its length-prefixed names.
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<uint64_t> parents;
    for (uint64_t k = 0; k < counts[kind]; ++k) {
      uint64_t parent = 0;
      if (!ReadNumber(index, &at, &parent)) return {};
      parents.push_back(parent);
    }
    for (uint64_t k = 0; k < counts[kind]; ++k) {
      uint64_t length = 0;
      // Comparing against the bytes left, not at + length, keeps a huge length from wrapping
      // around; ReadNumber leaves at no further than the end.
      if (!ReadNumber(index, &at, &length) || length > index.size() - at) return {};
      const uint8_t* name = index.data() + at;
      const uint32_t bytes = static_cast<uint32_t>(length);
      const TreeNameFault fault = CheckTreeName(name, bytes, nullptr);
      if (fault != TreeNameFault::kNone)
        return std::string(kind == 0 ? "the folder '" : "the file '") + TreeNameText(name, bytes) + "' " +
               folderText(parents[k]) + " has a name Windows cannot write: " + NameFaultText(fault);
      // Only folders whose names passed are kept, with the name's offset, so folderText can name
      // them for a later item.
      if (kind == 0) folders.push_back({parents[k], at, bytes});
      at += length;
    }
  }
  return {};
}

std::string IndexFaultText(int32_t error) {
  switch (error) {
    case CT_ERR_TREE_VERSION: return "it does not start with the version byte 1";
    case CT_ERR_TREE_CUT: return "a number, a name or an inline file's data runs past its end";
    case CT_ERR_TREE_NUMBER: return "a number takes more than 10 bytes, passes 2^64 - 1 or ends with a needless byte 0";
    case CT_ERR_TREE_PARENT: return "a folder number names no folder before the item";
    case CT_ERR_TREE_NAME: return "a name is not one Windows can write";
    case CT_ERR_TREE_PATH: return "a path is longer than 32000 UTF-16 units";
    case CT_ERR_TREE_FLAGS: return "a file's flags hold a bit no reader knows";
    case CT_ERR_TREE_TRAILING: return "bytes follow the last inline file's data";
    case CT_ERR_TREE_NO_MEMORY: return "there is no memory for it or for the table of its folders";
    default: return "the data does not decode: " + DecodeErrorText(error);
  }
}

}  // namespace

std::string TreeOpenFault(const PayloadBytes& bytes, const TreeShape& shape, const TreePayload& tree, int32_t error) {
  // shape.damaged holds -1 when no header is at fault; otherwise 0 is the index and any higher
  // number is a run entry.
  if (error == CT_ERR_TREE_ENTRY_DAMAGED) {
    // The index by its header or its checkword, an entry of the run by its header (the reading checks
    // their checkwords).
    if (shape.damaged >= 0)
      return (shape.damaged == 0 ? std::string(kIndex) : RunEntry(shape.damaged)) +
             ": its header's sizes do not fit the archive";
    if (!shape.indexIntact) return std::string(kIndex) + ": the checkword does not match";
    return "an entry of the tree is damaged";
  }
  if (error == CT_ERR_TREE_DATA)
    return "the tree's files hold " + std::to_string(tree.index().RunBytes()) +
           " bytes outside its index, and the run after the index decodes to " + std::to_string(shape.runDecoded);
  std::string why = IndexFaultText(error);
  // Only a name fault gets a closer look; if the index does not decode again, or no name is
  // refused, the general sentence stays.
  if (error == CT_ERR_TREE_NAME) {
    EntryCursor cursor(bytes.Read());
    ArchiveEntry first{};
    if (cursor.Next(&first) == EntryState::kPresent) {
      // The buffer is sized from the first entry's header, which OpenTree has already accepted.
      std::vector<uint8_t> index(static_cast<size_t>(first.decodedSize));
      if (DecodeLzma2Quietly(first.stored, first.storedLength, index.data(), first.decodedSize) == CT_OK)
        if (const std::string name = BadNameText(index); !name.empty()) why = name;
    }
  }
  return std::string(kIndex) + " does not read: " + why;
}

std::string TreeReading::Fault(const PayloadBytes& bytes, const TreeIndex& index, int32_t error) const {
  std::string text;
  EntryCursor walk(bytes.Read());
  ArchiveEntry entry;
  // Skips entry 0, the index, so the walks below see only the run.
  walk.Next(&entry);
  if (error == CT_ERR_TREE_ENTRY_DAMAGED) {
    text = "an entry of the tree's run is damaged";
    while (walk.Next(&entry) == EntryState::kPresent && IsRunMember(entry.mode))
      if (!entry.intact) {
        text = RunEntry(walk.Index()) + ": the checkword does not match";
        break;
      }
  } else {
    // The entry being decoded when the fault came: the first whose bytes reach past those that came out.
    // Bytes after an entry's chunks are found once all its bytes are out.
    uint64_t end = 0;
    // Blames entry 1 when no run entry is found.
    int32_t failed = 1;
    while (walk.Next(&entry) == EntryState::kPresent && IsRunMember(entry.mode)) {
      failed = walk.Index();
      end += static_cast<uint64_t>(entry.decodedSize);
      // With 100 bytes out and entries of 60 and 60, the sums are 60 and then 120, so entry 2 is
      // blamed. When CT_ERR_RUN_ENTRY_LONG comes at a sum of exactly 100, the entry whose bytes
      // all came out is blamed, because its extra bytes are found only then.
      if (end > runBytes_ || (end == runBytes_ && error == CT_ERR_RUN_ENTRY_LONG)) break;
    }
    text = RunEntry(failed) + ": the data does not decode: " + DecodeErrorText(error);
  }
  // With 5 files and 2 ended, 3 are lost: "...it takes a/x and the 2 files after it with it".
  const uint32_t lost = Lost(index);
  if (lost == 0) return text;
  text += "; it takes " + TreePathText(index, current_.parent, current_.name, current_.nameBytes);
  if (lost > 1) text += " and the " + std::to_string(lost - 1) + (lost == 2 ? " file" : " files") + " after it";
  return text + " with it";
}

std::string AfterTreeFault(const TreeShape& shape) {
  if (shape.after > 0)
    return std::to_string(shape.after) + (shape.after == 1 ? " entry" : " entries") + " after the tree " +
           (shape.after == 1 ? "is" : "are") + " not part of it";
  // After the last entry the launcher's walk must meet the end, or a header whose size 0 ends it.
  if (shape.rest == 0) return {};
  // Bytes left over that do not form a further entry.
  return std::to_string(shape.rest) + " bytes after the tree are not an entry";
}
