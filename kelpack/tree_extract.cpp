#include "kelpack/tree_extract.h"

#include <exception>
#include <string>
#include <vector>

#include "archive/compress_error.h"
#include "archive/tree_payload.h"
#include "kelpack/commands.h"
#include "kelpack/folded_names.h"
#include "kelpack/tree_faults.h"
#include "kelpack/tree_path_text.h"
#include "kelpack/tree_relay.h"
#include "kelpack/tree_shape.h"
#include "kelpack/tree_target.h"
#include "support/file_io.h"

namespace fs = std::filesystem;

namespace {

// What is written, and what is not: the messages, in the order of the tree.
class Tally {
 public:
  Tally(const fs::path& folder, const TreeIndex& index, ProgressLine& progress, std::ostream& out, std::ostream& err,
        bool quiet)
      : folder_(folder), index_(index), progress_(progress), out_(out), err_(err), quiet_(quiet) {}

  // An item's path in the file system, as the messages name it.
  std::string Shown(uint32_t parent, const uint8_t* name, uint32_t nameBytes) const {
    return Shown(TreePathText(index_, parent, name, nameBytes));
  }
  std::string ShownFolder(uint32_t number) const { return Shown(TreeFolderText(index_, number)); }

  void Written(const std::string& shown) {
    if (!quiet_) progress_.Print(out_, shown);
  }
  void Note(const std::string& message) { progress_.Print(err_, "kelpack extract: " + message); }
  void FolderNotMade(const std::string& message) {
    Note(message);
    ++folders_;
  }
  void FileNotWritten(const std::string& message) {
    Note(message);
    ++files_;
  }
  void FilesLost(uint32_t count) { files_ += count; }
  void Fault(const std::string& message) {
    Note(message);
    ++faults_;
  }

  // The closing sentence, and the exit status.
  int Close() {
    progress_.Clear();
    if (files_ + folders_ > 0) {
      std::string what = std::to_string(files_) + (files_ == 1 ? " file" : " files");
      if (folders_ > 0) what += " and " + std::to_string(folders_) + (folders_ == 1 ? " folder" : " folders");
      err_ << "kelpack extract: " << what << (files_ + folders_ == 1 ? " was" : " were") << " not written\n";
    }
    return files_ + folders_ + faults_ > 0 ? 1 : 0;
  }

 private:
  std::string Shown(const std::string& relative) const {
    return PathText((folder_ / PathFromArgument(relative)).make_preferred());
  }

  const fs::path& folder_;
  const TreeIndex& index_;
  ProgressLine& progress_;
  std::ostream& out_;
  std::ostream& err_;
  const bool quiet_;
  uint64_t files_ = 0, folders_ = 0, faults_ = 0;
};

// Writes the files as they decode. Nothing may be thrown through the reading, which is built without
// exceptions on Windows: what is thrown is kept, stops it, and is thrown again after it.
class FileWriter : public TreeFileVisitor {
 public:
  // blocked[k]: the folder that folder k's items cannot be written through (k itself or one it is in),
  // 0 when there is none.
  FileWriter(FoldedNames& names, const std::vector<uint32_t>& blocked, TreeTarget& target, Tally& tally,
             ProgressLine& progress)
      : names_(names), blocked_(blocked), target_(target), tally_(tally), progress_(progress) {}

  bool Begin(const TreeFile& file) override {
    return Guarded([&] {
      reading_.Begin(file);
      current_ = file;
      told_ = true;
      const uint32_t parent = names_.Folder(file.parent);
      std::string why;
      if (const auto earlier = names_.AddFile(file)) {
        tally_.FileNotWritten(Shown(file) + ": not written: it and " +
                              tally_.Shown(earlier->parent, earlier->name, earlier->nameBytes) +
                              (earlier->folder ? " (a folder)" : "") +
                              ", before it in the tree, would be one on Windows, whose names ignore case");
      } else if (blocked_[parent] != 0) {
        tally_.FileNotWritten(Shown(file) + ": not written: " + tally_.ShownFolder(blocked_[parent]) +
                              " is not written through");
      } else if (!target_.BeginFile(parent, file.name, file.nameBytes, &why)) {
        tally_.FileNotWritten(Shown(file) + ": " + why);
      } else {
        writing_ = true;
        told_ = false;
      }
    });
  }

  bool Take(const uint8_t* bytes, size_t size) override {
    return Guarded([&] {
      reading_.Take(bytes, size);
      progress_.Add(0, size);
      std::string why;
      if (writing_ && !target_.Write(bytes, size, &why)) {
        writing_ = false;
        told_ = true;
        tally_.FileNotWritten(Shown(current_) + ": " + why);
      }
    });
  }

  bool End(const TreeFile& file, const uint8_t*) override {
    return Guarded([&] {
      reading_.End(file, nullptr);
      progress_.Add(1, 0);
      if (!writing_) return;
      writing_ = false;
      std::string why, timeNote;
      if (!target_.EndFile(file.time, &why, &timeNote)) {
        tally_.FileNotWritten(Shown(file) + ": " + why);
        return;
      }
      if (!timeNote.empty())
        tally_.Note("cannot set the time of " + Shown(file) + ": " + timeNote +
                    "; the file keeps the time of its writing");
      tally_.Written(Shown(file));
    });
  }

  // After the reading: a file begun and not ended goes, and what was thrown is thrown again.
  void Finish() {
    if (writing_) target_.DropFile();
    writing_ = false;
    if (thrown_) std::rethrow_exception(thrown_);
  }

  const TreeReading& reading() const { return reading_; }
  // Whether the file begun last has been told of as not written already.
  bool told() const { return told_; }

 private:
  template <typename Step>
  bool Guarded(Step step) {
    try {
      step();
      return true;
    } catch (...) {
      thrown_ = std::current_exception();
      return false;
    }
  }

  std::string Shown(const TreeFile& file) const { return tally_.Shown(file.parent, file.name, file.nameBytes); }

  FoldedNames& names_;
  const std::vector<uint32_t>& blocked_;
  TreeTarget& target_;
  Tally& tally_;
  ProgressLine& progress_;
  TreeFile current_{};
  bool writing_ = false;
  bool told_ = false;
  TreeReading reading_;
  std::exception_ptr thrown_;
};

}  // namespace

int ExtractTree(const PayloadBytes& bytes, const fs::path& folder, bool quiet, unsigned threads, std::ostream& out,
                std::ostream& err, const Terminal& terminal) {
  EntryCursor walk(bytes.Read());
  const TreeShape shape = ShapeOf(walk);
  if (!walk.bytes().Fault().empty()) {
    err << "kelpack extract: " << walk.bytes().Fault() << "; nothing was written\n";
    return 1;
  }
  TreePayload tree;
  EntryCursor cursor(bytes.Read());
  if (const int32_t opened = OpenTree(tree, cursor.stream(), shape); opened != CT_OK) {
    err << "kelpack extract: " << TreeOpenFault(bytes, shape, tree, opened) << "; nothing was written\n";
    return 1;
  }
  const TreeIndex& index = tree.index();
  ProgressLine progress(err, terminal, !quiet, "extracting", index.FileCount(), index.FileBytes());
  Tally tally(folder, index, progress, out, err, quiet);
  TreeTarget target(folder, index.FolderCount());
  FoldedNames names(index);

  // The folders first, the empty ones too, each in its own (which comes before it). Of two whose names
  // differ only in case, Windows makes the first and writes into it the items of both.
  std::vector<uint32_t> blocked(index.FolderCount() + 1u, 0);
  for (uint32_t k = 1; k <= index.FolderCount(); ++k) {
    if (names.Folder(k) != k) continue;
    const TreeFolder& own = index.Folder(k);
    const uint32_t parent = names.Folder(own.parent);
    std::string why;
    if (blocked[parent] != 0) {
      blocked[k] = blocked[parent];
      tally.FolderNotMade(tally.ShownFolder(k) + ": not made: " + tally.ShownFolder(blocked[parent]) +
                          " is not written through");
    } else if (!target.MakeFolder(k, parent, index.NameAt(own.nameAt), own.nameBytes, &why)) {
      blocked[k] = k;
      tally.FolderNotMade(tally.ShownFolder(k) + ": " + why);
    }
  }

  FileWriter writer(names, blocked, target, tally, progress);
  const int32_t read = threads > 1 ? ReadFilesBeside(tree, writer) : tree.ReadFiles(writer);
  writer.Finish();
  const std::string& changed = cursor.bytes().Fault();
  if (read != CT_OK || !changed.empty()) {
    // Bytes changed since the walk are told as such; the files read before them are written.
    tally.Fault(changed.empty() ? writer.reading().Fault(bytes, index, read) : changed);
    const uint32_t lost = writer.reading().Lost(index);
    // The file that was decoding may have been told of already.
    tally.FilesLost(lost > 0 && writer.told() ? lost - 1 : lost);
  }
  if (const std::string after = AfterTreeFault(shape); !after.empty()) tally.Fault(after);
  return tally.Close();
}
