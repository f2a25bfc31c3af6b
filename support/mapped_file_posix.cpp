/*
 * Maps a whole regular file read-only on POSIX systems and unmaps it on destruction. The
 * constructor gathers an open, status or mapping failure into one message, closes the descriptor
 * on every path, then throws; the mapping stays valid after its descriptor is closed.
 */
#include "support/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/file_io.h"

MappedFile::MappedFile(const std::filesystem::path& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) throw KelpackError("cannot read " + PathText(path) + ": " + std::strerror(errno));
  struct stat status {};
  std::string failure;
  if (fstat(file, &status) != 0) {
    failure = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    failure = "it is not a file";
  } else if (status.st_size > INT32_MAX) {
    // Closed here because throwing skips the shared close below.
    close(file);
    throw KelpackError(PathText(path) + " is 2 GiB or larger; payload entries must be smaller");
  } else if (status.st_size > 0) {
    // Reached only for a size above 0, since mmap rejects a zero length; an empty file keeps data_
    // null, so bytes() is empty and the destructor unmaps nothing.
    void* view = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, file, 0);
    if (view == MAP_FAILED) {
      failure = std::strerror(errno);
    } else {
      data_ = static_cast<const uint8_t*>(view);
      size_ = static_cast<size_t>(status.st_size);
      // Read front to back: the kernel reads ahead in large pieces.
      madvise(view, size_, MADV_SEQUENTIAL);
    }
  }
  close(file);
  if (!failure.empty()) throw KelpackError("cannot read " + PathText(path) + ": " + failure);
}

MappedFile::~MappedFile() {
  if (data_) munmap(const_cast<uint8_t*>(data_), size_);
}
