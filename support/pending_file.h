// A file written under a temporary name beside its final path and renamed over it once complete: a reader
// never sees a half-written file, and a failure leaves whatever was at the final path as it was. A pending
// file never committed is removed.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

class PendingFile {
 public:
  // KelpackError naming `final` when the temporary file cannot be made.
  PendingFile(std::filesystem::path final, const char* suffix);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Open for writing and reading back.
  std::fstream& stream() { return stream_; }
  const std::filesystem::path& path() const { return temporary_; }

  // KelpackError naming the final path, with the system's reason, when a write has failed.
  void Check();
  // Closes it and renames it over the final path.
  void Commit();

 private:
  [[noreturn]] void Fail(const std::string& reason);

  std::filesystem::path final_;
  std::filesystem::path temporary_;
  std::fstream stream_;
  bool committed_ = false;
};
