#include "kelpack/tree_target.h"

#include <windows.h>

#include <string>
#include <system_error>
#include <vector>

#include "kelpack/long_path_form.h"
#include "support/file_io.h"

namespace {

std::string LastErrorText() { return std::system_category().message(static_cast<int>(GetLastError())); }

std::wstring Wide(const uint8_t* name, uint32_t bytes) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name), bytes)).wstring();
}

// A folder held open: it shares neither its deletion nor its renaming, so that nobody can put a link or
// another folder in its place while the tree is written into it.
HANDLE HoldFolder(const std::wstring& path, bool itself) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

}  // namespace

struct TreeTarget::Place {
  struct Folder {
    uint32_t parent = 0;
    std::wstring name;
    HANDLE held = INVALID_HANDLE_VALUE;
  };
  std::vector<Folder> folders;  // [0] the top, its name the whole path
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring temporary, target;  // no temporary name for a file written under its own
  uint64_t temporaries = 0;

  // The name the file is being written under.
  const std::wstring& Written() const { return temporary.empty() ? target : temporary; }

  // Built from the names up: a tree may nest folders thousands deep, and keeping each path would take
  // memory of their square.
  std::wstring Path(uint32_t number) const {
    std::vector<uint32_t> way;
    for (; number != 0; number = folders[number].parent) way.push_back(number);
    std::wstring path = folders[0].name;
    for (auto step = way.rbegin(); step != way.rend(); ++step) path = Within(path) + folders[*step].name;
    return path;
  }

  // A folder's path ready for a name: with its separator, which a drive's root has already.
  static std::wstring Within(const std::wstring& folder) { return folder.back() == L'\\' ? folder : folder + L"\\"; }
};

TreeTarget::TreeTarget(const std::filesystem::path& folder, uint32_t folderCount) : place_(std::make_unique<Place>()) {
  place_->folders.resize(size_t{folderCount} + 1);
  place_->folders[0].name = LongPathForm(folder);
  place_->folders[0].held = HoldFolder(place_->folders[0].name, false);
  if (place_->folders[0].held == INVALID_HANDLE_VALUE)
    throw KelpackError("cannot open the folder " + PathText(folder) + ": " + LastErrorText());
}

TreeTarget::~TreeTarget() {
  DropFile();
  for (Place::Folder& folder : place_->folders)
    if (folder.held != INVALID_HANDLE_VALUE) CloseHandle(folder.held);
}

bool TreeTarget::MakeFolder(uint32_t number, uint32_t parent, const uint8_t* name, uint32_t nameBytes,
                            std::string* why) {
  Place::Folder& folder = place_->folders[number];
  folder.parent = parent;
  folder.name = Wide(name, nameBytes);
  const std::wstring path = place_->Path(number);
  if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *why = "cannot make it: " + LastErrorText();
    return false;
  }
  const HANDLE held = HoldFolder(path, true);
  BY_HANDLE_FILE_INFORMATION information{};
  if (held == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(held, &information)) {
    *why = "cannot open it: " + LastErrorText();
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    return false;
  }
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *why = "it is a link (a reparse point), which extract does not write through";
  } else if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *why = "it is there, and not a folder";
  } else {
    folder.held = held;
    return true;
  }
  CloseHandle(held);
  return false;
}

bool TreeTarget::BeginFile(uint32_t parent, const uint8_t* name, uint32_t nameBytes, std::string* why) {
  Place& place = *place_;
  const std::wstring folder = Place::Within(place.Path(parent));
  place.target = folder + Wide(name, nameBytes);
  // Under its own name when nothing is there, a link included (the reparse point is opened, not followed);
  // else under a name of its own, renamed over whatever is there at the end.
  const auto create = [](const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  };
  const auto taken = [] { return GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS; };
  place.temporary.clear();
  place.file = create(place.target);
  while (place.file == INVALID_HANDLE_VALUE && taken()) {
    place.temporary = folder + L".kelpack-partial-" + std::to_wstring(++place.temporaries);
    place.file = create(place.temporary);
  }
  if (place.file == INVALID_HANDLE_VALUE) {
    *why = "cannot write it: " + LastErrorText();
    return false;
  }
  return true;
}

bool TreeTarget::Write(const uint8_t* bytes, size_t size, std::string* why) {
  while (size > 0) {
    const DWORD piece = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
    DWORD written = 0;
    if (!WriteFile(place_->file, bytes, piece, &written, nullptr) || written == 0) {
      *why = "cannot write it: " + LastErrorText();
      DropFile();
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

bool TreeTarget::EndFile(uint64_t time, std::string* why, std::string* timeNote) {
  Place& place = *place_;
  if (time != 0) {
    const FILETIME lastWrite{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    if (!SetFileTime(place.file, nullptr, nullptr, &lastWrite)) *timeNote = LastErrorText();
  }
  const bool closed = CloseHandle(place.file);
  place.file = INVALID_HANDLE_VALUE;
  const bool renamed = place.temporary.empty() ||
                       MoveFileExW(place.temporary.c_str(), place.target.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!closed || !renamed) {
    *why = "cannot write it: " + LastErrorText();
    DeleteFileW(place.Written().c_str());
    return false;
  }
  return true;
}

void TreeTarget::DropFile() {
  Place& place = *place_;
  if (place.file == INVALID_HANDLE_VALUE) return;
  CloseHandle(place.file);
  place.file = INVALID_HANDLE_VALUE;
  DeleteFileW(place.Written().c_str());
}
