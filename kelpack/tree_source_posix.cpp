/*
 * Answers pack's file-system questions on POSIX, using each path as it was typed. std::filesystem
 * calls with error codes decide kinds, listings and real paths, so none of them throws. Files are
 * read either whole, through the file_io helpers, or in pieces through a stdio FILE that
 * SourceReader holds from construction to destruction.
 */
#include "kelpack/tree_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "support/file_io.h"

namespace fs = std::filesystem;

SourcePath::SourcePath(const fs::path& typed) : shown_(typed), system_(typed) {}

SourceStatus SourceStatusOf(const SourcePath& path) {
  std::error_code error, ignored;
  // fs::status follows links, while symlink_status reports the item itself; if that second look-up
  // fails, the item simply counts as no link.
  const fs::file_status status = fs::status(path.system(), error);
  const bool link = fs::is_symlink(fs::symlink_status(path.system(), ignored));
  // This is checked before the error, because a missing path or a dangling link also sets the
  // error code.
  if (status.type() == fs::file_type::not_found) return {SourceKind::kNothing, link, {}};
  if (error == std::errc::too_many_symbolic_link_levels) return {SourceKind::kLoop, link, error.message()};
  if (error) return {SourceKind::kUnreadable, link, error.message()};
  if (fs::is_regular_file(status)) return {SourceKind::kFile, link, {}};
  if (fs::is_directory(status)) return {SourceKind::kFolder, link, {}};
  return {SourceKind::kOther, link, {}};
}

std::vector<SourceItem> ListSourceFolder(const SourcePath& folder) {
  std::error_code error;
  std::vector<SourceItem> items;
  // Errors end the loop instead of throwing, and are reported after it.
  for (fs::directory_iterator at(folder.system(), error), end; !error && at != end; at.increment(error)) {
    // The entry knows its own type from the listing: only a link, or a file system that does not tell,
    // costs a look-up.
    const fs::directory_entry& entry = *at;
    std::error_code ignored;
    const bool link = entry.is_symlink(ignored);
    SourceStatus status = entry.is_regular_file(ignored) ? SourceStatus{SourceKind::kFile, link, {}}
                          : entry.is_directory(ignored)  ? SourceStatus{SourceKind::kFolder, link, {}}
                                                         : SourceStatusOf(folder / entry.path().filename());
    items.push_back({entry.path().filename(), std::move(status)});
  }
  // An error while opening or stepping through the folder drops every item already gathered.
  if (error) throw KelpackError("cannot read the folder " + PathText(folder.shown()) + ": " + error.message());
  return items;
}

std::optional<fs::path> RealSourcePath(const SourcePath& path, std::string* why) {
  std::error_code error;
  // canonical fails on any path that does not exist, which is what gives *why its text.
  fs::path real = fs::canonical(path.system(), error);
  if (error) {
    *why = error.message();
    return std::nullopt;
  }
  return real;
}

fs::path WeaklyRealSourcePath(const SourcePath& path) {
  std::error_code ignored;
  // Resolves the part of the path that exists and appends the rest as written; on error, the
  // result is an empty path.
  return fs::weakly_canonical(path.system(), ignored);
}

SourceFile ReadSourceFile(const SourcePath& path) {
  // On POSIX, shown and system are always the same path, even after operator/.
  return {ReadWholeFile(path.shown()), LastWriteFiletime(path.shown())};
}

SourceReader::SourceReader(const SourcePath& path)
    : shown_(PathText(path.shown())), handle_(std::fopen(path.system().c_str(), "rb")) {
  if (!handle_) throw KelpackError("cannot read " + shown_ + ": " + std::strerror(errno));
  struct stat status {};
  if (fstat(fileno(static_cast<std::FILE*>(handle_)), &status) != 0) {
    // errno is saved first, because fclose may change it.
    const int error = errno;
    std::fclose(static_cast<std::FILE*>(handle_));
    throw KelpackError("cannot read " + shown_ + ": " + std::strerror(error));
  }
  // The size comes from the open descriptor, so later growth does not change it.
  size_ = static_cast<uint64_t>(status.st_size);
  lastWrite_ = LastWriteFiletime(path.system());
}

SourceReader::~SourceReader() { std::fclose(static_cast<std::FILE*>(handle_)); }

void SourceReader::Read(std::span<uint8_t> into) {
  std::FILE* file = static_cast<std::FILE*>(handle_);
  if (std::fread(into.data(), 1, into.size(), file) == into.size()) return;
  // A short count without a stream error means the file ended before into was filled.
  if (std::ferror(file)) throw KelpackError("cannot read " + shown_ + ": " + std::strerror(errno));
  throw KelpackError("cannot read " + shown_ + ": it grew shorter while it was packed");
}
