// kelpack extract of a tree: every folder (the empty ones too) and every file, with its time, written
// under one folder and never outside it, as the launcher would write them on Windows.
#pragma once

#include <filesystem>
#include <ostream>

#include "kelpack/payload_reader.h"
#include "kelpack/progress.h"

// Writes the tree of the archive `bytes` (whose first entry is a tree's index) into `folder`, which exists;
// nothing when the archive's bytes, its index or the layout of its run are at fault (a payload after a
// launcher's image is read whole and checked before anything is written, as the launcher would refuse it); the
// written files' paths to out unless quiet, each item that is not written to err, named, with why.
// threads: 1 decodes on this thread between the writings; more decode on a thread beside it. Returns
// the exit status: 1 when anything was not written. KelpackError when the folder cannot be opened.
int ExtractTree(const PayloadBytes& bytes, const std::filesystem::path& folder, bool quiet, unsigned threads,
                std::ostream& out, std::ostream& err, const Terminal& terminal);
