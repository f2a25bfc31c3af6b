#include <cstdio>
#include <iomanip>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/lzma2_stream.h"
#include "kelpack/archive_input.h"
#include "kelpack/archive_walk.h"
#include "kelpack/launch_plan_text.h"
#include "kelpack/launcher_choices_text.h"
#include "kelpack/commands.h"
#include "support/file_io.h"

namespace {

// How the entry's data is stored: "stored" (plain or complemented), "block" (the block format, with its
// flag byte), "lzma2" or "lzma2+x86" (with the x86 filter), "run" (the first entry of a solid run) and
// "run+" (an entry that continues it), or "unknown" for a mode or filter no launcher reads.
std::string Codec(const ArchiveEntry& entry) {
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

// The runs of an archive, summed up as the walk finds their entries: one line each after the entries.
class RunSummary {
 public:
  void Add(int32_t index, const ArchiveEntry& entry) {
    const DataKind kind = KindOf(entry.mode);
    if (kind == DataKind::kRunStart) {
      runs_.push_back({index, 0, 0, 0, entry.storedLength >= kLzma2HeaderBytes ? entry.stored[1] : -1});
    } else if (kind != DataKind::kRunContinued || runs_.empty() || runs_.back().first + runs_.back().count != index) {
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
        out << ", dictionary " << DictionaryText(Lzma2DictionarySize(static_cast<uint8_t>(run.dictionaryByte)));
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

  static std::string DictionaryText(uint32_t size) {
    if (size % (1u << 20) == 0) return std::to_string(size >> 20) + " MiB";
    if (size % (1u << 10) == 0) return std::to_string(size >> 10) + " KiB";
    return std::to_string(size) + " bytes";
  }

  std::vector<Run> runs_;
};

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
    for (const std::string& step : DescribeLaunchPlan(input.view(), input.launchOptions()).steps)
      out << "launch plan: " << step << "\n";
    out << std::left << std::setw(6) << "index" << std::setw(6) << "mode" << std::setw(11) << "codec" << std::right
        << std::setw(12) << "stored" << std::setw(12) << "decoded" << std::setw(6) << "flag" << "  " << std::left
        << std::setw(9) << "state" << "name\n";
    RunSummary runs;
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
      runs.Add(index, entry);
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
