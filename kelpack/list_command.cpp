#include <iomanip>

#include "archive/archive_format.h"
#include "kelpack/archive_input.h"
#include "kelpack/archive_walk.h"
#include "kelpack/commands.h"
#include "support/file_io.h"

int ListCommand(const Arguments& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.size() != 1) {
    err << "kelpack list: name one archive; see kelpack --help\n";
    return 2;
  }
  try {
    const ArchiveInput input(PathFromArgument(arguments[0]));
    out << std::left << std::setw(6) << "index" << std::setw(6) << "mode" << std::right << std::setw(12) << "stored"
        << std::setw(12) << "decoded" << std::setw(6) << "flag" << "  " << std::left << std::setw(9) << "state"
        << "name\n";
    const int32_t count = WalkEntries(input.view(), [&](int32_t index, EntryState state, const ArchiveEntry& entry) {
      if (state == EntryState::kMalformed) {
        out << std::left << std::setw(6) << index << "(a malformed header: the launcher stops here)\n";
        return true;
      }
      const bool block = (entry.mode & kModeCompressedData) && entry.mode <= kHighestMode && entry.storedLength > 0;
      char flag[8] = "-";
      if (block) std::snprintf(flag, sizeof flag, "0x%02X", entry.stored[0]);
      out << std::left << std::setw(6) << index << std::setw(6) << entry.mode << std::right << std::setw(12)
          << entry.storedLength << std::setw(12) << entry.decodedSize << std::setw(6) << flag << "  " << std::left
          << std::setw(9) << (entry.intact ? "intact" : "damaged") << EntryNameText(entry) << "\n";
      return true;
    });
    out << count << (count == 1 ? " entry\n" : " entries\n");
    return 0;
  } catch (const std::exception& error) {
    err << "kelpack list: " << error.what() << "\n";
    return 1;
  }
}
