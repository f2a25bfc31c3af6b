#include "kelpack/tree_input.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

#include "archive/tree_names.h"
#include "encoder/windows_names.h"
#include "support/file_io.h"
#include "support/name_fold.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kNone = SIZE_MAX;

std::string Utf8Text(const fs::path& name) {
  const std::u8string text = name.u8string();
  return std::string(text.begin(), text.end());
}

// Whether the folder `outer` is `inner` or holds it, both canonical.
bool Holds(const fs::path& outer, const fs::path& inner) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// Why an item that is neither a file nor a folder, as far as it leads, cannot be packed.
[[noreturn]] void Refuse(const fs::path& source, const SourceStatus& status) {
  if (status.link && status.kind == SourceKind::kLoop)
    throw KelpackError(PathText(source) + " is a symbolic link in a loop of links, which leads to nothing");
  if (status.link && status.kind == SourceKind::kNothing)
    throw KelpackError(PathText(source) + " is a symbolic link to nothing");
  if (status.kind == SourceKind::kNothing) throw KelpackError(PathText(source) + " does not exist");
  if (status.kind == SourceKind::kLoop || status.kind == SourceKind::kUnreadable)
    throw KelpackError("cannot read " + PathText(source) + ": " + status.reason);
  throw KelpackError(PathText(source) + " is neither a file nor a folder");
}

// The walk over the inputs, and the tree it makes of them.
class Collector {
 public:
  Collector(const fs::path& output, bool flat) : flat_(flat), output_(WeaklyRealSourcePath(SourcePath(output))) {}

  void AddInput(const fs::path& typed) {
    const SourcePath input(typed);
    const SourceStatus status = SourceStatusOf(input);
    if (status.kind == SourceKind::kFile) {
      if (WeaklyRealSourcePath(input) != output_) Add(0, typed.filename(), input, false);
    } else if (status.kind == SourceKind::kFolder) {
      std::string why;
      const std::optional<fs::path> real = RealSourcePath(input, &why);
      if (!real) throw KelpackError("cannot read the folder " + PathText(typed) + ": " + why);
      visits_.push_back({input, *real, kNone, 0});
      Walk(visits_.size() - 1);
    } else {
      Refuse(typed, status);
    }
  }

  InputTree Tree() { return std::move(tree_); }

 private:
  struct Item {
    std::string name;
    fs::path source;
    size_t folder;  // a folder's number in folders_; kNone for a file
  };
  struct Folder {
    std::string path;
    uint32_t pathUnits;
    std::map<std::u32string, Item> items;  // by their names as Windows compares them
  };
  // A folder as the walk reads it: where from, and which folder of the tree its items go into.
  struct Visit {
    SourcePath source;
    fs::path real;  // canonical, links resolved
    size_t holder;  // the visit that found it; kNone for an input
    size_t folder;
  };

  // Reads the folder of visits_[first] and every folder beneath it, depth first, each folder's items in
  // the order of their names, so that the same folder always gives the same tree and the same refusal.
  void Walk(size_t first) {
    std::vector<size_t> pending = {first};
    while (!pending.empty()) {
      const size_t visit = pending.back();
      pending.pop_back();
      const Visit here = visits_[visit];
      std::vector<SourceItem> items = ListSourceFolder(here.source);
      std::sort(items.begin(), items.end(),
                [](const SourceItem& a, const SourceItem& b) { return a.name < b.name; });
      std::vector<size_t> found;
      for (const SourceItem& item : items) {
        const SourcePath source = here.source / item.name;
        // Only a link's target costs a look-up; any other item's is its folder's and its own name.
        const auto real = [&] {
          if (!item.status.link) return here.real / item.name;
          std::string why;
          std::optional<fs::path> target = RealSourcePath(source, &why);
          if (!target) throw KelpackError("cannot follow " + PathText(source.shown()) + ": " + why);
          return *target;
        };
        if (item.status.kind == SourceKind::kFile) {
          if (real() != output_) Add(here.folder, item.name, source, false);
        } else if (item.status.kind == SourceKind::kFolder) {
          if (flat_)
            throw KelpackError("cannot pack the folder " + PathText(source.shown()) +
                               ": this format unpacks into one flat folder, and the default format (without "
                               "--runs, --per-file or --mode) carries folders");
          const fs::path target = real();
          for (size_t holder = visit; item.status.link && holder != kNone; holder = visits_[holder].holder)
            if (Holds(target, visits_[holder].real))
              throw KelpackError(PathText(source.shown()) + " is a symbolic link to " + PathText(target) +
                                 ", a folder that holds it, so the tree would have no end");
          visits_.push_back({source, target, visit, Add(here.folder, item.name, source, true)});
          found.push_back(visits_.size() - 1);
        } else {
          Refuse(source.shown(), item.status);
        }
      }
      pending.insert(pending.end(), found.rbegin(), found.rend());
    }
  }

  // Puts an item into a folder of the tree, checked as the launcher will write it on Windows; returns a
  // folder's number. The same folder from two inputs is one.
  size_t Add(size_t folder, const fs::path& name, const SourcePath& input, bool isFolder) {
    const std::string text = Utf8Text(name);
    const fs::path& source = input.shown();
    if (flat_) {
      tree_.files.push_back({text, input});
      return kNone;
    }
    uint32_t units = 0;
    if (const std::string problem = TreeNameProblem(text, &units); !problem.empty())
      throw KelpackError("the name of " + PathText(source) + " " + problem);
    const std::string path = folder == 0 ? text : folders_[folder].path + "/" + text;
    const uint32_t pathUnits = folder == 0 ? units : folders_[folder].pathUnits + 1 + units;
    if (pathUnits > kTreePathMaxUnits)
      throw KelpackError("the path of " + PathText(source) + " in the payload is " + std::to_string(pathUnits) +
                         " characters long as Windows counts them (UTF-16 units), more than the " +
                         std::to_string(kTreePathMaxUnits) + " the launcher writes");
    const auto [at, added] = folders_[folder].items.try_emplace(FoldName(text), Item{text, source, kNone});
    if (!added) {
      const Item& other = at->second;
      if (other.name == text && isFolder && other.folder != kNone) return other.folder;
      if (other.name == text)
        throw KelpackError(PathText(other.source) + " and " + PathText(source) + " would both be " + path +
                           " in the payload");
      const char* one = !isFolder && other.folder == kNone ? "be one file"
                        : isFolder && other.folder != kNone ? "be one folder"
                                                            : "have one name";
      throw KelpackError(PathText(other.source) + " and " + PathText(source) + " would " + one +
                         " on Windows, whose names ignore case");
    }
    if (!isFolder) {
      tree_.files.push_back({path, input});
      return kNone;
    }
    at->second.folder = folders_.size();
    folders_.push_back({path, pathUnits, {}});
    tree_.folders.push_back(path);
    return folders_.size() - 1;
  }

  const bool flat_;
  fs::path output_;
  InputTree tree_;
  std::vector<Folder> folders_ = std::vector<Folder>(1);  // the top first
  std::vector<Visit> visits_;
};

InputTree Collect(const std::vector<fs::path>& inputs, const fs::path& output, bool flat) {
  Collector collector(output, flat);
  for (const fs::path& input : inputs) collector.AddInput(input);
  return collector.Tree();
}

}  // namespace

InputTree CollectTree(const std::vector<fs::path>& inputs, const fs::path& output) {
  return Collect(inputs, output, false);
}

std::vector<InputFile> CollectFlatFiles(const std::vector<fs::path>& inputs, const fs::path& output) {
  return Collect(inputs, output, true).files;
}
