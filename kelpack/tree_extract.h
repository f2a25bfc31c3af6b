// kelpack extract of a tree: every folder (the empty ones too) and every file, with its time, written
// under one folder and never outside it, as the launcher would write them on Windows.
#pragma once

#include <filesystem>
#include <ostream>

#include "archive/payload_archive.h"
#include "kelpack/progress.h"

// Writes the tree of the archive (whose first entry is a tree's index) into `folder`, which exists; the
// written files' paths to out unless quiet, each item that is not written to err, named, with why.
// threads: 1 decodes on this thread between the writings; more decode on a thread beside it. Returns
// the exit status: 1 when anything was not written. KelpackError when the folder cannot be opened.
int ExtractTree(const PayloadArchive& archive, const std::filesystem::path& folder, bool quiet, unsigned threads,
                std::ostream& out, std::ostream& err, const Terminal& terminal);
