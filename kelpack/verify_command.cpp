/*
 * Checks one archive for the verify command and reports either every fault it finds or an OK line
 * with counts, launcher options, choices, tail and launch plan. A tree archive goes through
 * TreeFaults, which walks the entries once for their shape, opens the tree from a second cursor,
 * compares folder and file names as Windows would, ignoring case, and then reads every file; any
 * fault returns 1. Other archives are walked entry by entry with WalkEntries, each decoded in
 * turn, stopping at the first fault. The bytes after their last entry must be empty or start a
 * header of size 0. Both paths end in Conclude, which finishes the OK line.
 */
#include <vector>

#include "archive/archive_format.h"
#include "archive/compress_error.h"
#include "archive/tree_payload.h"
#include "kelpack/archive_input.h"
#include "kelpack/archive_walk.h"
#include "kelpack/commands.h"
#include "kelpack/entry_check.h"
#include "kelpack/folded_names.h"
#include "kelpack/launch_plan_text.h"
#include "kelpack/launcher_choices_text.h"
#include "kelpack/tree_faults.h"
#include "kelpack/tree_path_text.h"
#include "kelpack/tree_shape.h"

namespace {

// Every fault of a tree, each a sentence: its bytes, its index and run, its names, what follows it. The
// entries are walked once for their shape, then read again to decode them.
std::vector<std::string> TreeFaults(const ArchiveInput& input, TreePayload& tree, TreeShape& shape) {
  EntryCursor walk(input.Read());
  shape = ShapeOf(walk);
  // A fault in reading the bytes while measuring the shape ends the check with that one fault,
  // before the tree is opened.
  if (!walk.bytes().Fault().empty()) return {walk.bytes().Fault()};
  std::vector<std::string> faults;
  // A second cursor starts again from the archive's start for decoding, apart from the one ShapeOf
  // walked.
  EntryCursor cursor(input.Read());
  const int32_t opened = OpenTree(tree, cursor.stream(), shape);
  // A tree that fails to open still has its names compared below; only the reading of its files is
  // skipped.
  if (opened != CT_OK) faults.push_back(TreeOpenFault(input, shape, tree, opened));
  const TreeIndex& index = tree.index();
  FoldedNames names(index);
  const std::string ignoringCase = " on Windows, whose names ignore case: ";
  // FoldedNames maps each folder number to the first folder whose path folds to the same name when
  // case is ignored, so a folder that does not map to itself clashes with that earlier one.
  for (uint32_t k = 1; k <= index.FolderCount(); ++k)
    if (names.Folder(k) != k)
      faults.push_back(TreeFolderText(index, names.Folder(k)) + " and " + TreeFolderText(index, k) +
                       " would be one folder" + ignoringCase + "a launcher writes the files of both into the first");
  TreeIndex::Files files(index);
  TreeFile file;
  // AddFile gives the earlier file or folder whose name this file's folds onto, so each clash is
  // reported once, against the name seen first.
  while (files.Next(&file))
    if (const auto earlier = names.AddFile(file))
      faults.push_back(TreePathText(index, earlier->parent, earlier->name, earlier->nameBytes) +
                       (earlier->folder ? "/" : "") + " and " +
                       TreePathText(index, file.parent, file.name, file.nameBytes) + " would be one " +
                       (earlier->folder ? "name" : "file") + ignoringCase + "a launcher cannot write both");
  if (opened != CT_OK) return faults;
  TreeReading reading;
  const int32_t read = tree.ReadFiles(reading);
  // A bytes fault from the reading cursor is reported instead of the decoder's result code; only
  // one of the two is ever added.
  if (!cursor.bytes().Fault().empty()) faults.push_back(cursor.bytes().Fault());
  else if (read != CT_OK) faults.push_back(reading.Fault(input, index, read));
  // What follows the tree's entries, as ShapeOf found it, is checked last, after any decoding
  // fault.
  if (std::string after = AfterTreeFault(shape); !after.empty()) faults.push_back(after);
  return faults;
}

// The rest of the OK line and what follows it: the launcher's options, its title and language, its plan.
int Conclude(const ArchiveInput& input, std::ostream& out, std::ostream& err) {
  // Only a nonempty options text extends the OK line; the newline below ends it either way.
  if (const std::string options = LaunchOptionsText(input.launchOptions()); !options.empty())
    out << "; launcher options: " << options;
  out << "\n";
  if (input.launcher())
    for (const std::string& line : LauncherChoicesLines(input.choices(), input.stampTitle())) out << line << "\n";
  if (input.tail()) out << TailText(*input.tail()) << "\n";
  const LaunchPlanText plan = DescribeLaunchPlan(input.view(), input.launchOptions());
  for (const std::string& step : plan.steps) out << "launch plan: " << step << "\n";
  // A fault in describing the plan is only a note on err, and the result stays 0.
  if (!plan.fault.empty()) err << "kelpack verify: note: " << plan.fault << "\n";
  return 0;
}

}  // namespace

int VerifyCommand(const Arguments& arguments, std::ostream& out, std::ostream& err) {
  // Any count of arguments other than one returns 2, kept apart from the 1 that a faulty archive
  // returns.
  if (arguments.size() != 1) {
    err << "kelpack verify: name one archive; see kelpack --help\n";
    return 2;
  }
  // Any std::exception from here on is printed as one line and returns 1.
  try {
    const ArchiveInput input(PathFromArgument(arguments[0]));
    const PayloadArchive& view = input.view();
    if (input.tree()) {
      TreePayload tree;
      TreeShape shape;
      const std::vector<std::string> faults = TreeFaults(input, tree, shape);
      for (const std::string& fault : faults) err << "kelpack verify: " << fault << "\n";
      if (!faults.empty()) return 1;
      const TreeIndex& index = tree.index();
      // The tree's own entry plus the entries of its run; for example runEntries 3 gives "4
      // entries".
      const int32_t entries = 1 + shape.runEntries;
      out << "OK: " << entries << (entries == 1 ? " entry" : " entries") << ", all intact and decoding; "
          << index.FileCount() << (index.FileCount() == 1 ? " file in " : " files in ") << index.FolderCount()
          << (index.FolderCount() == 1 ? " folder" : " folders");
      return Conclude(input, out, err);
    }
    std::string fault;
    // Set by each entry that decodes, so it holds a real offset whenever count is above 0 and no
    // fault was found.
    int64_t end = -1;  // where the last entry ends
    EntryDecoding decoding(view);
    const int32_t count = WalkEntries(view, [&](int32_t index, EntryState state, const ArchiveEntry& entry) {
      if (state == EntryState::kMalformed) {
        fault = "entry " + std::to_string(index) + ": its header's sizes do not fit the archive";
        return false;
      }
      // Decoding each entry finds a payload that does not decode, beyond a header whose sizes do
      // not fit.
      const EntryData data = decoding.Decode(entry, index, false);
      if (!data.problem.empty()) {
        fault = "entry " + std::to_string(index) + " (" + EntryNameText(entry) + "): " + data.problem;
        // The entries of its run after it do not decode either.
        int32_t lost = 0;
        EntryWalk after(view, entry, index);
        ArchiveEntry next;
        // Counts the continued entries that directly follow a failed run member, stopping at the
        // first that is absent, malformed or of another kind; for a failed entry outside any run,
        // lost stays 0.
        while (IsRunMember(entry.mode) && after.Next(&next) == EntryState::kPresent &&
               KindOf(next.mode) == DataKind::kRunContinued)
          ++lost;
        if (lost > 0)
          fault += "; it takes the " + std::to_string(lost) + (lost == 1 ? " entry" : " entries") +
                   " after it in its run with it";
        return false;
      }
      // Widened to 64 bits first, so that offset plus size cannot wrap.
      end = int64_t{entry.offset} + entry.entrySize;
      return true;
    });
    if (!fault.empty()) {
      err << "kelpack verify: " << fault << "\n";
      return 1;
    }
    if (count == 0) {
      err << "kelpack verify: the archive holds no entry\n";
      return 1;
    }
    // After the last entry the launcher's walk must meet the end, or a header whose size 0 ends it.
    const int64_t rest = view.size - end;
    // Reading the 32-bit size needs at least a whole header left; a remainder shorter than that
    // can never be an end marker.
    const bool endMarker = rest >= kEntryHeaderBytes && ReadLittle32(view.base + end) == 0;
    if (rest != 0 && !endMarker) {
      err << "kelpack verify: " << rest << " bytes after the last entry are not an entry\n";
      return 1;
    }
    // Other archives report only their entry count, with no file or folder counts.
    out << "OK: " << count << (count == 1 ? " entry" : " entries") << ", all intact and decoding";
    return Conclude(input, out, err);
  } catch (const std::exception& error) {
    err << "kelpack verify: " << error.what() << "\n";
    return 1;
  }
}
