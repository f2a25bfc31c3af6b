/*
 * Reads and writes whole files and converts last-write times between the filesystem clock and
 * FILETIME ticks, which count 100 nanoseconds from 1601. Every failure throws KelpackError, with
 * the path given as UTF-8 through PathText. Writes go through a PendingFile, which is committed
 * only after the data are written.
 */
#include "support/file_io.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>

#include "support/pending_file.h"

namespace fs = std::filesystem;

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFiletimeToUnixSeconds = 11644473600;
using FiletimeTicks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;

std::string Reason(const std::error_code& error) { return error.message(); }

}  // namespace

std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::vector<uint8_t> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw KelpackError("cannot read " + PathText(path) + ": " + std::strerror(errno));
  std::vector<uint8_t> data;
  // The size comes from seeking to the end; if the stream cannot report a position, tellg gives -1
  // and the file is refused.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw KelpackError("cannot read " + PathText(path) + ": its size is unknown");
  // Files larger than INT32_MAX bytes are refused before any memory is allocated.
  if (size > INT32_MAX) throw KelpackError(PathText(path) + " is 2 GiB or larger; payload entries must be smaller");
  data.resize(static_cast<size_t>(size));
  in.seekg(0);
  // An empty file skips the read and yields an empty vector.
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size))
    throw KelpackError("cannot read " + PathText(path) + ": " + std::strerror(errno));
  return data;
}

void WriteFileAtomically(const fs::path& path, std::span<const uint8_t> data) {
  PendingFile file(path, ".kelpack-partial");
  file.stream().write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  file.Commit();
}

uint64_t LastWriteFiletime(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  if (error) throw KelpackError("cannot read the time of " + PathText(path) + ": " + Reason(error));
  const auto sinceUnix = std::chrono::duration_cast<FiletimeTicks>(
      std::chrono::file_clock::to_sys(time).time_since_epoch());
  // The Unix epoch becomes 0 + 11644473600 × 10^7 = 116444736000000000 ticks.
  const int64_t ticks = sinceUnix.count() + kFiletimeToUnixSeconds * 10000000;
  // Times before 1601 would be negative, so they are clamped to 0.
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

void SetLastWriteFiletime(const fs::path& path, uint64_t filetime) {
  // The file clock counts nanoseconds in 64 bits: it reaches a few centuries around its epoch only.
  constexpr uint64_t kYear1900 = 94354848000000000;
  // These limits are the ticks at the start of 1900 and of 2400. For 1900, 109207 days × 86400 s ×
  // 10^7 = 94354848000000000.
  constexpr uint64_t kYear2400 = 252139392000000000;
  if (filetime < kYear1900 || filetime >= kYear2400)
    throw KelpackError("cannot set the time of " + PathText(path) + ": it lies outside the years 1900 to 2399");
  // This reverses LastWriteFiletime: 116444736000000000 becomes 0, the Unix epoch.
  const FiletimeTicks sinceUnix(static_cast<int64_t>(filetime) - kFiletimeToUnixSeconds * 10000000);
  const std::chrono::sys_time<FiletimeTicks> time(sinceUnix);
  std::error_code error;
  // Failure is reported through error rather than an exception, and the next line turns it into a
  // KelpackError that names the path.
  fs::last_write_time(path, std::chrono::file_clock::from_sys(time), error);
  if (error) throw KelpackError("cannot set the time of " + PathText(path) + ": " + Reason(error));
}
