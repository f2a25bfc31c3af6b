/*
 * Carries out kelpack extract. It reads the options, opens the archive or launcher and hands a
 * tree payload to ExtractTree. For a flat payload it first walks every entry header into a list,
 * naming each present entry in code page 1252, marking whether that name may be written, and
 * counting the totals for the progress line. DecodeAhead then decodes the wanted entries on the
 * worker threads while the main loop takes them back in the archive's order, writes each file,
 * sets its time and gives the buffer back. A fault in one entry is reported and the loop goes on;
 * any such fault makes the status 1.
 */
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "archive/tree_payload.h"
#include "kelpack/archive_input.h"
#include "kelpack/archive_walk.h"
#include "kelpack/commands.h"
#include "kelpack/decode_ahead.h"
#include "kelpack/entry_check.h"
#include "kelpack/progress.h"
#include "kelpack/thread_count.h"
#include "kelpack/tree_extract.h"
#include "support/code_page_1252.h"
#include "support/file_io.h"
#include "support/file_names.h"
#include "support/file_time_info.h"

namespace fs = std::filesystem;

namespace {

// The launcher's rule, and no control bytes, which no file system should be asked to take.
bool IsSafeName(const std::string& ansi) {
  if (!IsPlainFileName(ansi.c_str())) return false;
  // The cast keeps bytes of 128 and above, which code page 1252 uses for letters such as é, from
  // turning negative and being refused as control bytes.
  for (char c : ansi)
    if (static_cast<unsigned char>(c) < 32) return false;
  return true;
}

// One walked header, kept so the totals and the set of wanted entries are known before any entry
// is decoded.
struct WalkedEntry {
  int32_t index;
  EntryState state;
  ArchiveEntry entry;
  std::string name;  // in code page 1252; empty for a malformed entry
  bool safe;         // a name the files may take
};

// What the progress line counts against: the entries with a header, and the bytes they decode to.
ProgressCounts ArchiveTotals(const std::vector<WalkedEntry>& entries) {
  ProgressCounts totals;
  for (const WalkedEntry& walked : entries) {
    // Every entry counts as a file, malformed or refused ones too, because fail() also advances
    // the line by one file. Only present entries with a positive size add bytes, so a malformed
    // header's sizes never reach the total.
    ++totals.totalFiles;
    if (walked.state == EntryState::kPresent && walked.entry.decodedSize > 0)
      totals.totalBytes += static_cast<uint64_t>(walked.entry.decodedSize);
  }
  return totals;
}

}  // namespace

int ExtractCommand(const Arguments& arguments, std::ostream& out, std::ostream& err, const Terminal& terminal) {
  fs::path folder = ".";
  std::string archivePath;
  bool quiet = false;
  // Used when --threads is not given; a --threads value replaces it after ThreadCount has checked
  // it.
  unsigned threads = DefaultThreadCount();
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--quiet" || arguments[i] == "-q") {
      quiet = true;
    } else if (arguments[i] == "--threads" && i + 1 < arguments.size()) {
      const std::string& text = arguments[++i];
      const std::optional<unsigned> count = ThreadCount(text);
      if (!count) {
        err << "kelpack extract: --threads takes a number from 1 to " << kMaxThreads << ", not '" << text << "'\n";
        return 2;
      }
      threads = *count;
    } else if (arguments[i] == "-C" && i + 1 < arguments.size()) {
      folder = PathFromArgument(arguments[++i]);
    } else if (arguments[i] == "-C" || (arguments[i].size() > 1 && arguments[i][0] == '-') || !archivePath.empty()) {
      err << "kelpack extract: expected ARCHIVE [-C FOLDER] [--threads N], not '" << arguments[i] << "'; see kelpack --help\n";
      return 2;
    } else {
      archivePath = arguments[i];
    }
  }
  if (archivePath.empty()) {
    err << "kelpack extract: name the archive; see kelpack --help\n";
    return 2;
  }
  try {
    const ArchiveInput input(PathFromArgument(archivePath));
    std::error_code error;
    // The folder is made before anything is read, so a tree's extract writes into it too; an
    // existing folder is not an error. An archive whose entries are all refused still leaves it
    // behind, empty.
    fs::create_directories(folder, error);
    if (error) throw KelpackError("cannot create the folder " + PathText(folder) + ": " + error.message());
    // A tree payload is handled by ExtractTree, including its own thread count and progress line;
    // everything below handles a flat payload.
    if (input.tree()) return ExtractTree(input, folder, quiet, threads, out, err, terminal);

    std::vector<WalkedEntry> entries;
    WalkEntries(input.view(), [&](int32_t index, EntryState state, const ArchiveEntry& entry) {
      // Only a present entry's header is read for a name; a malformed one keeps an empty name and
      // is never safe.
      const std::string name = state == EntryState::kPresent ? EntryNameAnsi(entry) : std::string();
      entries.push_back({index, state, entry, name, state == EntryState::kPresent && IsSafeName(name)});
      return true;
    });
    const ProgressCounts totals = ArchiveTotals(entries);
    ProgressLine progress(err, terminal, !quiet, "extracting", totals.totalFiles, totals.totalBytes);
    int failures = 0;
    int written = 0;
    // A fault is printed above the progress line and counts its entry as one file done with no
    // bytes, so the line still reaches its file total.
    const auto fail = [&](const std::string& message) {
      progress.Print(err, "kelpack extract: " + message);
      progress.Add(1, 0);
      ++failures;
    };
    // Only entries that will be written are decoded (and those a run needs for them), on all threads,
    // while they are written in order here.
    std::vector<const ArchiveEntry*> present(entries.size(), nullptr);
    std::vector<bool> wanted(entries.size(), false);
    // A malformed entry keeps a null pointer in present, and it and any refused name stay false in
    // wanted. DecodeAhead therefore decodes them only where a run needs them for a later entry.
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].state == EntryState::kPresent) present[i] = &entries[i].entry;
      wanted[i] = entries[i].safe;
    }
    // present points into entries, whose size must not change while decoded is alive.
    DecodeAhead decoded(input.view(), std::move(present), std::move(wanted), threads);
    for (size_t i = 0; i < entries.size(); ++i) {
      const ArchiveEntry& entry = entries[i].entry;
      const std::string which = "entry " + std::to_string(entries[i].index);
      // Checks run in this order: malformed header, refused name, then decoding. So Take is called
      // only for wanted entries, in ascending order.
      if (entries[i].state == EntryState::kMalformed) {
        fail(which + ": its header's sizes do not fit the archive");
        continue;
      }
      if (!entries[i].safe) {
        fail(which + ": refusing the name '" + EntryNameText(entry) + "', which is not a plain file name");
        continue;
      }
      EntryData data = decoded.Take(i);
      if (!data.problem.empty()) {
        fail(which + " (" + EntryNameText(entry) + "): " + data.problem);
        continue;
      }
      // PathFromArgument takes UTF-8, so the code page 1252 name is converted first. The name
      // passed IsSafeName, so the path is the folder joined with one plain name.
      const fs::path target = folder / PathFromArgument(AnsiToUtf8(entries[i].name));
      // An exception from writing has no per-entry handler: it ends the whole command through the
      // catch at the end, with status 1.
      WriteFileAtomically(target, data.bytes());
      ++written;
      const std::string info = EntryInfoAnsi(entry);
      uint32_t low = 0, high = 0;
      // An entry whose info holds no file time is left with the time of its writing. The time
      // comes as two 32-bit halves.
      if (ReadFileTimeInfo(info.c_str(), static_cast<int>(info.size()), &low, &high)) {
        try {
          // << binds tighter than |, so high fills the upper 32 bits; high 1 and low 2 give
          // 4294967298.
          SetLastWriteFiletime(target, uint64_t{high} << 32 | low);
        } catch (const KelpackError& timeError) {
          progress.Print(err, std::string("kelpack extract: ") + timeError.what() +
                                  "; the file keeps the time of its writing");
        }
      }
      if (!quiet) progress.Print(out, PathText(target));
      progress.Add(1, data.bytes().size());
      // The buffer goes back after its last use in the line above; data must not be touched after
      // this move.
      decoded.GiveBack(std::move(data));
    }
    progress.Clear();
    if (failures > 0) {
      err << "kelpack extract: " << failures << (failures == 1 ? " entry was" : " entries were") << " not written\n";
      return 1;
    }
    // This is reached only with no failures, so written is 0 only when the walk found no entry at
    // all. The catch below then reports it with status 1.
    if (written == 0) throw KelpackError("the archive holds no entry");
    return 0;
  } catch (const std::exception& error) {
    err << "kelpack extract: " << error.what() << "\n";
    return 1;
  }
}
