// What pack's inputs hold, as the payload will hold it: a folder gives every folder and file beneath it
// (its own name left out), a file goes at the top, and several inputs merge there. Symbolic links are
// followed, so the payload holds what they lead to. Everything is checked before a byte is read, so that
// a refusal comes before the compression and names the path as the user typed it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kelpack/tree_source.h"

struct InputFile {
  std::string path;   // in the payload: its names, UTF-8, joined by '/'
  SourcePath source;  // where kelpack reads it: the input as typed, then the names beneath it
};

struct InputTree {
  std::vector<InputFile> files;      // input by input, each folder's files by name before its folders'
  std::vector<std::string> folders;  // every folder beneath the top, empty ones too, paths as above
};

// The tree of the inputs, for the tree format; the output is left out wherever it lies. KelpackError,
// naming the path, for an input that does not exist or is neither a file nor a folder, a symbolic link to
// nothing or to a folder that holds it, a folder that cannot be read, a name that Windows cannot hold as
// it is (TreeNameProblem), two names in one folder that Windows takes for one (FoldName), and a path
// longer than kTreePathMaxUnits.
InputTree CollectTree(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output);

// The files of the flat formats, whose launchers unpack into one folder: the inputs' files at the top
// alone (their path is their name), in the order above. A folder beneath an input is refused; the names
// are left to those formats' own rules (NameProblem).
std::vector<InputFile> CollectFlatFiles(const std::vector<std::filesystem::path>& inputs,
                                        const std::filesystem::path& output);
