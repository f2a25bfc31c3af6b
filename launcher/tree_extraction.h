// A tree's folders and files written into the extraction folder.
#pragma once

#include "archive/tree_payload.h"
#include "launcher/extraction.h"
#include "launcher/file_writing.h"
#include "launcher/launch_failure.h"

// Writes the tree (opened already: its index read, its run found) into folderPath (full; taken and held
// already, and for tmp_kel emptied of an earlier run's plain files). First every folder of the tree, in the
// index's order, so that a folder's own comes first: made when missing, held (TakeSubfolder: never a link,
// labelled for an elevated run), and in tmp_kel emptied of every file an earlier run left in it (an
// elevated run fails at a file it cannot delete). Then every file, in the index's order, as it is decoded:
// written, read back and held as the entries of the older formats are (see ExtractPayload). Paths of any
// length are written through their long-path form. True when every folder and file was written; false,
// the failure recorded, at the first that was not, nothing of that one left cut.
bool WriteTree(const TreePayload& tree, const wchar_t* folderPath, const ExtractionNotes& notes, Writing& writing,
               LaunchFailure& failure);
