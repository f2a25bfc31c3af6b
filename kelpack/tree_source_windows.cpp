#include "kelpack/tree_source.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <system_error>

#include "kelpack/long_path_form.h"
#include "support/file_io.h"

namespace fs = std::filesystem;

namespace {

std::string ErrorText(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

// A handle closed, by the function for its kind, whatever way the reading ends.
class Held {
 public:
  Held(HANDLE handle, BOOL(WINAPI* close)(HANDLE)) : handle_(handle), close_(close) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (valid()) close_(handle_);
  }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
  BOOL(WINAPI* close_)(HANDLE);
};

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// A real path as people write it, for messages: the long form is the system's business.
fs::path Plain(const std::wstring& path) {
  if (StartsWith(path, L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (StartsWith(path, L"\\\\?\\") && path.size() >= 6 && path[5] == L':') return path.substr(4);
  return path;
}

// What a path leads to, whatever it is: without FILE_FLAG_OPEN_REPARSE_POINT the system follows every
// link on the way, and the backup semantics open a folder as well as a file.
HANDLE OpenFollowed(const fs::path& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

SourceStatus Failed(DWORD error, bool link) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return {SourceKind::kNothing, link, {}};
    case ERROR_CANT_RESOLVE_FILENAME:  // what Windows says of links that lead to one another
      return {SourceKind::kLoop, link, ErrorText(error)};
    default:
      return {SourceKind::kUnreadable, link, ErrorText(error)};
  }
}

SourceStatus Followed(const fs::path& path, bool link) {
  const Held item(OpenFollowed(path), CloseHandle);
  if (!item.valid()) return Failed(GetLastError(), link);
  if (GetFileType(item.get()) != FILE_TYPE_DISK) return {SourceKind::kOther, link, {}};
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(item.get(), &information))
    return {SourceKind::kUnreadable, link, ErrorText(GetLastError())};
  const bool folder = information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  return {folder ? SourceKind::kFolder : SourceKind::kFile, link, {}};
}

bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// NTFS takes any 16-bit units in a name, half of a surrogate pair too, which has no UTF-8 form to pack.
bool IsUtf16(const wchar_t* name) {
  for (; *name; ++name) {
    if (IsLowSurrogate(*name)) return false;
    if (*name >= 0xD800 && *name <= 0xDBFF && !IsLowSurrogate(*++name)) return false;
  }
  return true;
}

}  // namespace

SourcePath::SourcePath(const fs::path& typed) : shown_(typed), system_(LongPathForm(typed)) {}

SourceStatus SourceStatusOf(const SourcePath& path) {
  WIN32_FILE_ATTRIBUTE_DATA own;
  const bool link = GetFileAttributesExW(path.system().c_str(), GetFileExInfoStandard, &own) &&
                    (own.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  return Followed(path.system(), link);
}

std::vector<SourceItem> ListSourceFolder(const SourcePath& folder) {
  const auto refuse = [&](DWORD error) {
    throw KelpackError("cannot read the folder " + PathText(folder.shown()) + ": " + ErrorText(error));
  };
  std::vector<SourceItem> items;
  WIN32_FIND_DATAW found;
  const Held search(FindFirstFileExW((folder.system() / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH),
                    FindClose);
  if (!search.valid()) {
    // Only a drive's root lists no "." and "..", so only an empty root finds nothing.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return items;
    refuse(GetLastError());
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (!IsUtf16(found.cFileName))
      throw KelpackError("a name in the folder " + PathText(folder.shown()) +
                         " holds half of a UTF-16 surrogate pair, which is no character that kelpack can pack");
    // A plain item is what the listing says; only a link costs a look-up.
    const bool link = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    const bool isFolder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    items.push_back({name, link        ? Followed(folder.system() / name, true)
                           : isFolder ? SourceStatus{SourceKind::kFolder, false, {}}
                                      : SourceStatus{SourceKind::kFile, false, {}}});
  } while (FindNextFileW(search.get(), &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) refuse(GetLastError());
  return items;
}

std::optional<fs::path> RealSourcePath(const SourcePath& path, std::string* why) {
  const Held item(OpenFollowed(path.system()), CloseHandle);
  if (!item.valid()) {
    *why = ErrorText(GetLastError());
    return std::nullopt;
  }
  std::wstring real(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(item.get(), real.data(), static_cast<DWORD>(real.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // A file system that cannot name its items so leaves the path as it is, links unresolved: a folder
    // linked into itself there is refused at the longest path the launcher writes, not here.
    if (length == 0) return Plain(path.system().native());
    if (length < real.size()) {
      real.resize(length);
      return Plain(real);
    }
    real.resize(length);
  }
}

fs::path WeaklyRealSourcePath(const SourcePath& path) {
  std::string ignored;
  if (std::optional<fs::path> real = RealSourcePath(path, &ignored)) return *real;
  return Plain(path.system().native());
}

SourceFile ReadSourceFile(const SourcePath& path) {
  const std::string shown = PathText(path.shown());
  const auto refuse = [&](DWORD error) { throw KelpackError("cannot read " + shown + ": " + ErrorText(error)); };
  // Shared as a stream shares it, so that a file another program holds open for writing can still be read.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const Held file(CreateFileW(path.system().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
                  CloseHandle);
  if (!file.valid()) refuse(GetLastError());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) refuse(GetLastError());
  if (size.QuadPart > INT32_MAX) throw KelpackError(shown + " is 2 GiB or larger; payload entries must be smaller");
  FILETIME lastWrite;
  if (!GetFileTime(file.get(), nullptr, nullptr, &lastWrite))
    throw KelpackError("cannot read the time of " + shown + ": " + ErrorText(GetLastError()));
  SourceFile source{std::vector<uint8_t>(static_cast<size_t>(size.QuadPart)),
                    uint64_t{lastWrite.dwHighDateTime} << 32 | lastWrite.dwLowDateTime};
  for (size_t done = 0; done < source.data.size();) {
    DWORD read = 0;
    if (!ReadFile(file.get(), source.data.data() + done, static_cast<DWORD>(source.data.size() - done), &read, nullptr))
      refuse(GetLastError());
    if (read == 0) throw KelpackError("cannot read " + shown + ": it grew shorter while it was read");
    done += read;
  }
  return source;
}

SourceReader::SourceReader(const SourcePath& path) : shown_(PathText(path.shown())) {
  const auto refuse = [&](DWORD error) { throw KelpackError("cannot read " + shown_ + ": " + ErrorText(error)); };
  // Shared as a stream shares it, so that a file another program holds open for writing can still be read.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  handle_ = CreateFileW(path.system().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                        nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) refuse(GetLastError());
  LARGE_INTEGER size;
  FILETIME lastWrite;
  if (!GetFileSizeEx(handle_, &size) || !GetFileTime(handle_, nullptr, nullptr, &lastWrite)) {
    const DWORD error = GetLastError();
    CloseHandle(handle_);
    refuse(error);
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
  lastWrite_ = uint64_t{lastWrite.dwHighDateTime} << 32 | lastWrite.dwLowDateTime;
}

SourceReader::~SourceReader() { CloseHandle(handle_); }

void SourceReader::Read(std::span<uint8_t> into) {
  while (!into.empty()) {
    DWORD read = 0;
    const DWORD count = static_cast<DWORD>(std::min<size_t>(into.size(), DWORD{1} << 30));
    if (!ReadFile(handle_, into.data(), count, &read, nullptr))
      throw KelpackError("cannot read " + shown_ + ": " + ErrorText(GetLastError()));
    if (read == 0) throw KelpackError("cannot read " + shown_ + ": it grew shorter while it was packed");
    into = into.subspan(read);
  }
}
