/*
 * Runs kelpack verify: opens the one archive named, walks its entries by index with InspectEntry
 * until none is left, decodes each, then checks that nothing follows the last entry unless it
 * starts with an end marker. It prints OK and returns 0, returns 1 on any fault or thrown error,
 * and 2 on wrong arguments.
 */
#include "archive/archive_format.h"
#include "packer/archive_input.h"
#include "packer/commands.h"
#include "packer/entry_check.h"

int VerifyCommand(const Arguments& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.size() != 1) {
    err << "kelpack verify: name one archive; see kelpack --help\n";
    return 2;
  }
  try {
    const ArchiveInput input(PathFromArgument(arguments[0]));
    const PayloadArchive& view = input.view();
    int32_t index = 0;
    int64_t end = -1;  // where the last entry ends
    for (;; ++index) {
      ArchiveEntry entry;
      const EntryState state = view.InspectEntry(index, &entry);
      if (state == EntryState::kNone) break;
      // The walk stops at the first entry that fails, naming its index.
      if (state == EntryState::kMalformed) {
        err << "kelpack verify: entry " << index << ": its header's sizes do not fit the archive\n";
        return 1;
      }
      const EntryData data = DecodeEntryData(entry);
      if (!data.problem.empty()) {
        err << "kelpack verify: entry " << index << " (" << EntryNameText(entry) << "): " << data.problem << "\n";
        return 1;
      }
      // Widened to 64 bits before the sum; after the loop it marks where the trailing bytes start.
      end = int64_t{entry.offset} + entry.entrySize;
    }
    if (index == 0) {
      err << "kelpack verify: the archive holds no entry\n";
      return 1;
    }
    // After the last entry the launcher's walk must meet the end, or a header whose size 0 ends it.
    const int64_t rest = view.size - end;
    // An end marker needs a whole header's bytes, its first 32-bit number zero.
    const bool endMarker = rest >= kEntryHeaderBytes && ReadLittle32(view.base + end) == 0;
    if (rest != 0 && !endMarker) {
      err << "kelpack verify: " << rest << " bytes after the last entry are not an entry\n";
      return 1;
    }
    out << "OK: " << index << (index == 1 ? " entry" : " entries") << ", all intact and decoding\n";
    return 0;
  } catch (const std::exception& error) {
    err << "kelpack verify: " << error.what() << "\n";
    return 1;
  }
}
