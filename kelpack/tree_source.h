// What pack asks of the file system about its inputs. The trees launchers write may hold paths far past
// MAX_PATH, which neither MinGW's std::filesystem nor its C runtime reaches, so on Windows the wide
// functions are asked with the long-path form. Junctions and symbolic links are reparse points there, and
// every reparse point counts as a link to follow: one that is no link (a file OneDrive only synchronises)
// leads to itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// A path pack reads: as the user typed it, then the names beneath it, for messages; and as the system is
// asked for it (on Windows the long-path form of its full path, made once for the input: a name beneath
// it is taken as it is, so that "notes." is that file and not "notes").
class SourcePath {
 public:
  explicit SourcePath(const std::filesystem::path& typed);

  // The item `name` in this folder.
  SourcePath operator/(const std::filesystem::path& name) const { return {shown_ / name, system_ / name}; }

  const std::filesystem::path& shown() const { return shown_; }
  const std::filesystem::path& system() const { return system_; }

 private:
  SourcePath(std::filesystem::path shown, std::filesystem::path system)
      : shown_(std::move(shown)), system_(std::move(system)) {}

  std::filesystem::path shown_;
  std::filesystem::path system_;
};

enum class SourceKind {
  kFile,
  kFolder,
  kOther,       // there, and neither: a device, a pipe, a socket
  kNothing,     // nothing there, or a link to nothing
  kLoop,        // links that lead to one another and never to an item
  kUnreadable,  // the system would not tell what it is
};

struct SourceStatus {
  SourceKind kind;     // links followed
  bool link = false;   // the item itself is a symbolic link (on Windows, a reparse point)
  std::string reason;  // for kLoop and kUnreadable: why, in the system's words
};

SourceStatus SourceStatusOf(const SourcePath& path);

struct SourceItem {
  std::filesystem::path name;
  SourceStatus status;
};

// The items of a folder, in no particular order. KelpackError naming it when it cannot be read.
std::vector<SourceItem> ListSourceFolder(const SourcePath& folder);

// Where an item really is: absolute, its links resolved, in one form for every path, so that two paths
// to one item compare equal and a folder's path begins every path beneath it. None, and why in *why, when
// it cannot be followed.
std::optional<std::filesystem::path> RealSourcePath(const SourcePath& path, std::string* why);

// The same for the output, which need not be there yet: compared with the items' real paths, so that an
// output inside the tree is never packed into itself.
std::filesystem::path WeaklyRealSourcePath(const SourcePath& path);

struct SourceFile {
  std::vector<uint8_t> data;
  uint64_t lastWrite;  // a FILETIME: 100 ns intervals since 1601-01-01 UTC
};

// KelpackError naming the file when it cannot be read or is 2 GiB or larger.
SourceFile ReadSourceFile(const SourcePath& path);

// A file read in pieces, from its start: its size and time are those it had when it was opened.
// KelpackError naming it when it cannot be opened or read, or ends before that size.
class SourceReader {
 public:
  explicit SourceReader(const SourcePath& path);
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;
  ~SourceReader();

  uint64_t size() const { return size_; }
  uint64_t lastWrite() const { return lastWrite_; }

  // The next into.size() bytes.
  void Read(std::span<uint8_t> into);

 private:
  std::string shown_;
  void* handle_;  // a FILE* on Linux, a HANDLE on Windows
  uint64_t size_ = 0;
  uint64_t lastWrite_ = 0;
};
