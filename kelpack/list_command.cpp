#include <cstdio>
#include <iomanip>
#include <string>

#include "archive/archive_format.h"
#include "kelpack/archive_input.h"
#include "kelpack/archive_walk.h"
#include "kelpack/commands.h"
#include "support/file_io.h"

namespace {

// How the entry's data is stored: "stored" (plain or complemented), "block" (the block format, with its
// flag byte), "lzma2" or "lzma2+x86" (with the x86 filter), or "unknown" for a mode or filter no launcher
// reads.
std::string Codec(const ArchiveEntry& entry) {
  if (entry.mode > kHighestMode) return "unknown";
  if (entry.mode & kModeLzma2) {
    if (entry.storedLength < 1) return "lzma2";
    if (entry.stored[0] == kLzma2FilterNone) return "lzma2";
    if (entry.stored[0] == kLzma2FilterX86) return "lzma2+x86";
    return "unknown";
  }
  return (entry.mode & kModeCompressedData) ? "block" : "stored";
}

}  // namespace


int ListCommand(const Arguments& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.size() != 1) {
    err << "kelpack list: name one archive; see kelpack --help\n";
    return 2;
  }
  try {
    const ArchiveInput input(PathFromArgument(arguments[0]));
    if (const std::string options = LaunchOptionsText(input.launchOptions()); !options.empty())
      out << "launcher options: " << options << "\n";
    out << std::left << std::setw(6) << "index" << std::setw(6) << "mode" << std::setw(11) << "codec" << std::right
        << std::setw(12) << "stored" << std::setw(12) << "decoded" << std::setw(6) << "flag" << "  " << std::left
        << std::setw(9) << "state" << "name\n";
    const int32_t count = WalkEntries(input.view(), [&](int32_t index, EntryState state, const ArchiveEntry& entry) {
      if (state == EntryState::kMalformed) {
        out << std::left << std::setw(6) << index << "(a malformed header: the launcher stops here)\n";
        return true;
      }
      const bool block = (entry.mode & kModeCompressedData) && entry.mode <= kHighestMode && entry.storedLength > 0;
      char flag[8] = "-";
      if (block) std::snprintf(flag, sizeof flag, "0x%02X", entry.stored[0]);
      out << std::left << std::setw(6) << index << std::setw(6) << entry.mode << std::setw(11) << Codec(entry)
          << std::right << std::setw(12) << entry.storedLength << std::setw(12) << entry.decodedSize << std::setw(6)
          << flag << "  " << std::left << std::setw(9) << (entry.intact ? "intact" : "damaged")
          << EntryNameText(entry) << "\n";
      return true;
    });
    out << count << (count == 1 ? " entry\n" : " entries\n");
    return 0;
  } catch (const std::exception& error) {
    err << "kelpack list: " << error.what() << "\n";
    return 1;
  }
}
