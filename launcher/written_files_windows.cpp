#include "launcher/written_files.h"

#include "archive/compress_error.h"
#include "archive/tree_payload.h"
#include "launcher/folder_guard.h"
#include "launcher/payload_tree.h"
#include "launcher/tree_paths.h"
#include "support/text_utilities.h"
#include "support/wide_text.h"

namespace {

constexpr int32_t kPathSize = 256;
constexpr int32_t kNameSize = 64;

// FNV-1a over the name's letters as TextFind compares them without case.
uint32_t NameHash(const char* name) {
  uint32_t hash = 2166136261u;
  for (; *name; ++name) hash = (hash ^ kFoldTable[static_cast<unsigned char>(*name)]) * 16777619u;
  return hash;
}

bool SameName(const char* one, const char* other) {
  return TextLen(one) == TextLen(other) && TextFind(one, other, false, 0) == 1;
}

}  // namespace

WrittenFiles::WrittenFiles(const LauncherPayload& payload) : payload_(payload) {}

WrittenFiles::~WrittenFiles() {
  LetGo();
  HANDLE heap = GetProcessHeap();
  if (marks_) HeapFree(heap, 0, marks_);
  if (handles_) HeapFree(heap, 0, handles_);
  if (entries_) HeapFree(heap, 0, entries_);
  if (subfolders_) HeapFree(heap, 0, subfolders_);
  if (subfolderFlags_) HeapFree(heap, 0, subfolderFlags_);
}

bool WrittenFiles::Room(void** block, int32_t* capacity, int32_t count, int32_t size) {
  if (count <= *capacity) return true;
  // Half as much again, and at least 64 more: every item is copied a bounded number of times.
  int64_t wanted = int64_t{*capacity} + *capacity / 2 + 64;
  if (wanted < count) wanted = count;
  if (wanted > INT32_MAX / size) wanted = INT32_MAX / size;
  if (wanted < count) return false;
  HANDLE heap = GetProcessHeap();
  const SIZE_T bytes = static_cast<SIZE_T>(wanted) * static_cast<SIZE_T>(size);
  void* larger = *block ? HeapReAlloc(heap, HEAP_ZERO_MEMORY, *block, bytes) : HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes);
  if (!larger) return false;
  *block = larger;
  *capacity = static_cast<int32_t>(wanted);
  return true;
}

void WrittenFiles::HoldFolder(HANDLE folder, bool kept) {
  if (folder_) GiveBackFolder(folder_, folderKept_);
  folder_ = folder;
  folderKept_ = kept;
}

bool WrittenFiles::HoldSubfolder(HANDLE folder, bool kept, bool made) {
  if (!Room(reinterpret_cast<void**>(&subfolders_), &subfolderCapacity_, subfolderCount_ + 1, sizeof *subfolders_) ||
      !Room(reinterpret_cast<void**>(&subfolderFlags_), &flagCapacity_, subfolderCount_ + 1, sizeof *subfolderFlags_)) {
    GiveBackFolder(folder, kept);
    return false;
  }
  subfolders_[subfolderCount_] = folder;
  subfolderFlags_[subfolderCount_] = static_cast<uint8_t>((kept ? 1 : 0) | (made ? 2 : 0));
  ++subfolderCount_;
  return true;
}

bool WrittenFiles::Hold(int32_t index, const char* name, HANDLE file) {
  if (index < 0 || index == INT32_MAX ||
      !Room(reinterpret_cast<void**>(&marks_), &markCapacity_, index + 1, sizeof *marks_) ||
      !Room(reinterpret_cast<void**>(&handles_), &heldCapacity_, heldCount_ + 1, sizeof *handles_) ||
      !Room(reinterpret_cast<void**>(&entries_), &entryCapacity_, heldCount_ + 1, sizeof *entries_)) {
    CloseHandle(file);
    return false;
  }
  marks_[index] = 1;
  handles_[heldCount_] = file;
  entries_[heldCount_] = {index, name ? NameHash(name) : 0};
  ++heldCount_;
  return true;
}

bool WrittenFiles::Has(int32_t index) const { return index >= 0 && index < markCapacity_ && marks_[index] != 0; }

bool WrittenFiles::LetGoOf(const char* name) {
  const uint32_t hash = NameHash(name);
  char other[kNameSize];
  for (int i = 0; i < heldCount_; ++i) {
    if (entries_[i].nameHash != hash) continue;
    const bool same = payload_.archive.ReadEntry(entries_[i].index, other, kNameSize, nullptr, 0, nullptr, nullptr) &&
                      SameName(name, other);
    if (!same) continue;
    CloseHandle(handles_[i]);
    // The entry it was written for stays marked: removing by name removes the file that replaces it.
    --heldCount_;
    handles_[i] = handles_[heldCount_];
    entries_[i] = entries_[heldCount_];
    return true;
  }
  return false;
}

const HANDLE* WrittenFiles::Handles() const { return handles_; }

void WrittenFiles::LetGo() {
  for (int i = 0; i < heldCount_; ++i) CloseHandle(handles_[i]);
  heldCount_ = 0;
  // The deepest first: a folder's label goes once nothing in it is held any more.
  for (int32_t i = subfolderCount_; i-- > 0;) {
    GiveBackFolder(subfolders_[i], subfolderFlags_[i] & 1);
    subfolders_[i] = nullptr;
  }
  GiveBackFolder(folder_, folderKept_);
  folder_ = nullptr;
  folderKept_ = false;
}

int WrittenFiles::RemoveFrom(const wchar_t* folder) const {
  if (payload_.IsTree()) return RemoveTreeFrom(folder);
  const PayloadArchive& archive = payload_.archive;
  int left = 0;
  char name[kNameSize];
  // One walk over the entries: reaching each by its index would walk from the first every time.
  EntryWalk walk(archive);
  ArchiveEntry entry;
  while (walk.Next(&entry) == EntryState::kPresent && walk.Index() < markCapacity_) {
    const int32_t index = walk.Index();
    if (!Has(index) || !archive.ReadFound(entry, index, name, kNameSize, nullptr, 0, nullptr, nullptr)) continue;
    wchar_t path[kPathSize + kNameSize];
    int position = 0;
    WideAppend(path, folder, kPathSize + kNameSize, &position);
    WideAppend(path, L"\\", kPathSize + kNameSize, &position);
    WideAppendAnsi(path, name, kPathSize + kNameSize, &position);
    // A file written read-only goes like any other; one already gone (two entries of one name) is no loss.
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(path) && GetLastError() != ERROR_FILE_NOT_FOUND) ++left;
  }
  return left;
}

int WrittenFiles::RemoveTreeFrom(const wchar_t* folder) const {
  // The index alone: a tail's is read again from the launcher's file.
  PayloadTree opened;
  const TreePayload& tree = opened.tree();
  if (opened.Open(payload_) != CT_OK && tree.index().FileCount() == 0) return 0;
  TreePaths paths;
  if (!paths.Start(folder)) return 0;
  int left = 0;
  TreeIndex::Files files(tree.index());
  TreeFile file;
  while (files.Next(&file)) {
    if (!Has(static_cast<int32_t>(file.number)) || !paths.Of(tree.index(), file.parent, file.name, file.nameBytes)) continue;
    SetFileAttributesW(paths.full(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(paths.full()) && GetLastError() != ERROR_FILE_NOT_FOUND) ++left;
  }
  // Then the folders it made, the deepest first; one that still holds anything stays.
  for (int32_t i = subfolderCount_; i-- > 0;) {
    const TreeFolder& made = tree.index().Folder(static_cast<uint32_t>(i) + 1);
    if ((subfolderFlags_[i] & 2) && paths.Of(tree.index(), made.parent, tree.index().NameAt(made.nameAt), made.nameBytes))
      RemoveDirectoryW(paths.full());
  }
  return left;
}
