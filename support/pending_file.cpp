/*
 * Creates the temporary file on construction and reports failures as KelpackError naming the final
 * path. Commit flushes, closes and renames it; the destructor deletes any temporary that was never
 * committed.
 */
#include "support/pending_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "support/file_io.h"

namespace fs = std::filesystem;

PendingFile::PendingFile(fs::path final, const char* suffix) : final_(std::move(final)), temporary_(final_) {
  temporary_ += suffix;
  // Truncated, so a file already at the temporary path starts empty; opened for input too, so the
  // caller can read back what it wrote.
  stream_.open(temporary_, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  if (!stream_) Fail(std::strerror(errno));
}

PendingFile::~PendingFile() {
  if (committed_) return;
  stream_.close();
  std::error_code ignored;
  fs::remove(temporary_, ignored);
}

void PendingFile::Fail(const std::string& reason) {
  throw KelpackError("cannot write " + PathText(final_) + ": " + reason);
}

void PendingFile::Check() {
  if (!stream_) Fail(errno ? std::strerror(errno) : "the disk may be full");
}

void PendingFile::Commit() {
  stream_.flush();
  Check();
  stream_.close();
  if (!stream_) Fail(std::strerror(errno));
  std::error_code error;
  fs::rename(temporary_, final_, error);
  if (error) Fail(error.message());
  committed_ = true;
}
