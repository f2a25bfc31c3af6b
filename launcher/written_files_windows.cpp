#include "launcher/written_files.h"

#include "launcher/folder_guard.h"
#include "support/wide_text.h"

namespace {

constexpr int32_t kPathSize = 256;
constexpr int32_t kNameSize = 64;

// How many entries the launcher's walk finds, damaged ones not read: the walk stops at them.
int32_t CountEntries(const PayloadArchive& archive) {
  int32_t count = 0;
  ArchiveEntry entry;
  while (archive.InspectEntry(count, &entry) == EntryState::kPresent) ++count;
  return count;
}

// Room for `count` items of `size` bytes, or none when that is more than a block holds.
int32_t BlockSize(int32_t count, int32_t size) { return count <= INT32_MAX / size ? count * size : 0; }

}  // namespace

WrittenFiles::WrittenFiles(const PayloadArchive& archive)
    : archive_(archive),
      count_(CountEntries(archive)),
      marks_(count_),
      handles_(BlockSize(count_, sizeof(HANDLE)), CtMem::kAsTaken),
      identities_(BlockSize(count_, sizeof(Identity)), CtMem::kAsTaken) {}

WrittenFiles::~WrittenFiles() { LetGo(); }

void WrittenFiles::HoldFolder(HANDLE folder, bool kept) {
  if (folder_) GiveBackFolder(folder_, folderKept_);
  folder_ = folder;
  folderKept_ = kept;
}

void WrittenFiles::Hold(int32_t index, HANDLE file, const BY_HANDLE_FILE_INFORMATION& information) {
  if (index < 0 || index >= count_ || !marks_.data() || heldCount_ >= count_ ||
      handles_.size() < BlockSize(count_, sizeof(HANDLE)) || identities_.size() < BlockSize(count_, sizeof(Identity))) {
    CloseHandle(file);
    return;
  }
  marks_.data()[index] = 1;
  reinterpret_cast<HANDLE*>(handles_.data())[heldCount_] = file;
  reinterpret_cast<Identity*>(identities_.data())[heldCount_] = {
      information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  ++heldCount_;
}

bool WrittenFiles::Has(int32_t index) const {
  return index >= 0 && index < count_ && marks_.data() && marks_.data()[index] != 0;
}

bool WrittenFiles::LetGoOf(const BY_HANDLE_FILE_INFORMATION& identity) {
  HANDLE* handles = reinterpret_cast<HANDLE*>(handles_.data());
  Identity* identities = reinterpret_cast<Identity*>(identities_.data());
  for (int i = 0; i < heldCount_; ++i) {
    const Identity& held = identities[i];
    if (held.volume != identity.dwVolumeSerialNumber || held.indexHigh != identity.nFileIndexHigh ||
        held.indexLow != identity.nFileIndexLow)
      continue;
    CloseHandle(handles[i]);
    // The entry it was written for stays marked: removing by name removes the file that replaces it.
    --heldCount_;
    handles[i] = handles[heldCount_];
    identities[i] = identities[heldCount_];
    return true;
  }
  return false;
}

const HANDLE* WrittenFiles::Handles() const { return reinterpret_cast<const HANDLE*>(handles_.data()); }

void WrittenFiles::LetGo() {
  HANDLE* handles = reinterpret_cast<HANDLE*>(handles_.data());
  for (int i = 0; i < heldCount_; ++i) CloseHandle(handles[i]);
  heldCount_ = 0;
  GiveBackFolder(folder_, folderKept_);
  folder_ = nullptr;
  folderKept_ = false;
}

int WrittenFiles::RemoveFrom(const wchar_t* folder) const {
  int left = 0;
  char name[kNameSize];
  for (int32_t index = 0; index < count_; ++index) {
    if (!Has(index) || !archive_.ReadEntry(index, name, kNameSize, nullptr, 0, nullptr, nullptr)) continue;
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
