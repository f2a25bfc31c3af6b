#include <cstdio>
#include <iomanip>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/lzma2_stream.h"
#include "archive/tree_payload.h"
#include "kelpack/archive_input.h"
#include "kelpack/archive_walk.h"
#include "kelpack/launch_plan_text.h"
#include "kelpack/launcher_choices_text.h"
#include "kelpack/commands.h"
#include "kelpack/tree_faults.h"
#include "kelpack/tree_path_text.h"
#include "kelpack/tree_shape.h"
#include "support/file_io.h"

namespace {

// How the entry's data is stored: "stored" (plain or complemented), "block" (the block format, with its
// flag byte), "lzma2" or "lzma2+x86" (with the x86 filter), "run" (the first entry of a solid run) and
// "run+" (an entry that continues it), "index", "tree" and "tree+" for a tree's index and the entries of
// its run, or "unknown" for a mode or filter no launcher reads.
std::string Codec(const ArchiveEntry& entry) {
  if (entry.mode == kModeTreeIndex) return "index";
  if (entry.mode == kModeTreeData) return "tree";
  if (entry.mode == kModeTreeDataContinues) return "tree+";
  if (KindOf(entry.mode) == DataKind::kRunStart) return "run";
  if (KindOf(entry.mode) == DataKind::kRunContinued) return "run+";
  if (entry.mode > kHighestMode) return "unknown";
  if (entry.mode & kModeLzma2) {
    if (entry.storedLength < 1) return "lzma2";
    if (entry.stored[0] == kLzma2FilterNone) return "lzma2";
    if (entry.stored[0] == kLzma2FilterX86) return "lzma2+x86";
    return "unknown";
  }
  return (entry.mode & kModeCompressedData) ? "block" : "stored";
}

std::string DictionaryText(int dictionaryByte) {
  const uint32_t size = Lzma2DictionarySize(static_cast<uint8_t>(dictionaryByte));
  if (size % (1u << 20) == 0) return std::to_string(size >> 20) + " MiB";
  if (size % (1u << 10) == 0) return std::to_string(size >> 10) + " KiB";
  return std::to_string(size) + " bytes";
}

// The runs of an archive, summed up as the walk finds their entries: one line each after the entries.
class RunSummary {
 public:
  void Add(int32_t index, const ArchiveEntry& entry) {
    const DataKind kind = KindOf(entry.mode);
    if (kind == DataKind::kRunStart) {
      runs_.push_back({index, 0, 0, 0, entry.storedLength >= kLzma2HeaderBytes ? entry.stored[1] : -1});
    } else if (kind != DataKind::kRunContinued || !entry.intact || runs_.empty() ||
               runs_.back().first + runs_.back().count != index) {
      // A damaged entry ends the archive for the launcher: the run ends before it.
      return;
    }
    Run& run = runs_.back();
    ++run.count;
    run.stored += static_cast<uint64_t>(entry.storedLength);
    run.decoded += static_cast<uint64_t>(entry.decodedSize < 0 ? 0 : entry.decodedSize);
  }

  void Print(std::ostream& out) const {
    for (const Run& run : runs_) {
      out << "run of entries " << run.first << " to " << run.first + run.count - 1 << ": " << run.count
          << (run.count == 1 ? " file, " : " files, ") << run.decoded << " bytes stored in " << run.stored;
      if (run.dictionaryByte >= 0 && run.dictionaryByte <= kLzma2HighestDictionaryByte)
        out << ", dictionary " << DictionaryText(run.dictionaryByte);
      out << "\n";
    }
  }

 private:
  struct Run {
    int32_t first;
    int32_t count;
    uint64_t stored;
    uint64_t decoded;
    int dictionaryByte;  // -1 when the first entry is too short to name one
  };

  std::vector<Run> runs_;
};

// A FILETIME as UTC, "2026-12-14 10:39:00"; "-" for 0, no time.
std::string TimeText(uint64_t filetime) {
  if (filetime == 0) return "-";
  const uint64_t seconds = filetime / 10000000;
  // The civil date of a day count (from 0000-03-01, so that a leap day ends each year), in 400-year eras.
  const uint64_t days = seconds / 86400 + 584694;  // 1601-01-01 from 0000-03-01
  const uint64_t era = days / 146097, dayOfEra = days % 146097;
  const uint64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const uint64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const uint64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const uint64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  const uint64_t year = era * 400 + yearOfEra + (month <= 2 ? 1 : 0);
  const uint64_t second = seconds % 86400;
  char text[128];  // room for any 64-bit numbers
  std::snprintf(text, sizeof text, "%04llu-%02llu-%02llu %02llu:%02llu:%02llu", static_cast<unsigned long long>(year),
                static_cast<unsigned long long>(month), static_cast<unsigned long long>(day),
                static_cast<unsigned long long>(second / 3600), static_cast<unsigned long long>(second / 60 % 60),
                static_cast<unsigned long long>(second % 60));
  return text;
}

// One line of the table of entries.
void PrintEntry(std::ostream& out, int32_t index, EntryState state, const ArchiveEntry& entry) {
  if (state == EntryState::kMalformed) {
    out << std::left << std::setw(6) << index << "(a malformed header: the launcher stops here)\n";
    return;
  }
  const bool block = KindOf(entry.mode) == DataKind::kBlock && entry.storedLength > 0;
  char flag[8] = "-";
  if (block) std::snprintf(flag, sizeof flag, "0x%02X", entry.stored[0]);
  out << std::left << std::setw(6) << index << std::setw(6) << entry.mode << std::setw(11) << Codec(entry) << std::right
      << std::setw(12) << entry.storedLength << std::setw(12) << entry.decodedSize << std::setw(6) << flag << "  "
      << std::left << std::setw(9) << (entry.intact ? "intact" : "damaged") << EntryNameText(entry) << "\n";
}

// A tree's entries, read once in order, then its folders and files in the index's order, what they hold and
// where: status 1, with the fault on err, when the tree cannot be read.
int ListTree(const ArchiveInput& input, std::ostream& out, std::ostream& err) {
  EntryCursor cursor(input.Read());
  TreeShape shape;
  ArchiveEntry entry{};
  for (EntryState state; (state = cursor.Next(&entry)) != EntryState::kNone;) {
    PrintEntry(out, cursor.Index(), state, entry);
    shape.Add(cursor.Index(), state, entry);
  }
  shape.rest = cursor.Rest();
  const auto close = [&](int status) {
    out << shape.entries << (shape.entries == 1 ? " entry\n" : " entries\n");
    return status;
  };
  if (!cursor.bytes().Fault().empty()) {
    err << "kelpack list: " << cursor.bytes().Fault() << "\n";
    return close(1);
  }
  TreePayload tree;
  EntryCursor first(input.Read());
  const int32_t opened = OpenTree(tree, first.stream(), shape);
  const TreeIndex& index = tree.index();
  // A fault of the run leaves the index read: its items are still shown.
  if (opened == CT_OK || index.FolderCount() + index.FileCount() > 0) {
    const auto row = [&](const std::string& size, const std::string& time, const std::string& path) {
      out << std::right << std::setw(12) << size << "  " << std::left << std::setw(21) << time << path << "\n";
    };
    row("size", "time (UTC)", "path");
    for (uint32_t k = 1; k <= index.FolderCount(); ++k) row("-", "-", TreeFolderText(index, k));
    TreeIndex::Files files(index);
    TreeFile file;
    while (files.Next(&file))
      row(std::to_string(file.size), TimeText(file.time), TreePathText(index, file.parent, file.name, file.nameBytes));
    out << "tree: " << index.FileCount() << (index.FileCount() == 1 ? " file in " : " files in ") << index.FolderCount()
        << (index.FolderCount() == 1 ? " folder, " : " folders, ") << index.FileBytes() << " bytes";
    if (shape.runEntries > 0) {
      out << "; run of entries 1 to " << shape.runEntries << ": " << index.RunBytes() << " bytes stored in "
          << shape.runStored;
      if (shape.dictionaryByte >= 0 && shape.dictionaryByte <= kLzma2HighestDictionaryByte)
        out << ", dictionary " << DictionaryText(shape.dictionaryByte);
    }
    out << "\n";
  }
  if (opened == CT_OK) return close(0);
  err << "kelpack list: " << TreeOpenFault(input, shape, tree, opened) << "\n";
  return close(1);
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
    if (input.launcher())
      for (const std::string& line : LauncherChoicesLines(input.choices(), input.stampTitle())) out << line << "\n";
    if (input.tail()) out << TailText(*input.tail()) << "\n";
    for (const std::string& step : DescribeLaunchPlan(input.view(), input.launchOptions()).steps)
      out << "launch plan: " << step << "\n";
    out << std::left << std::setw(6) << "index" << std::setw(6) << "mode" << std::setw(11) << "codec" << std::right
        << std::setw(12) << "stored" << std::setw(12) << "decoded" << std::setw(6) << "flag" << "  " << std::left
        << std::setw(9) << "state" << "name\n";
    if (input.tree()) return ListTree(input, out, err);
    RunSummary runs;
    const int32_t count = WalkEntries(input.view(), [&](int32_t index, EntryState state, const ArchiveEntry& entry) {
      PrintEntry(out, index, state, entry);
      if (state == EntryState::kPresent) runs.Add(index, entry);
      return true;
    });
    runs.Print(out);
    out << count << (count == 1 ? " entry\n" : " entries\n");
    return 0;
  } catch (const std::exception& error) {
    err << "kelpack list: " << error.what() << "\n";
    return 1;
  }
}
