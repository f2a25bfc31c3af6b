// The launcher's payload opened as a tree, wherever it lies: mapped with the image, or read from its file
// after the image through KEL_TAIL, one checked block and one entry at a time.
#pragma once

#include <cstdint>

#include "archive/entry_stream.h"
#include "archive/tree_payload.h"
#include "launcher/launch_failure.h"
#include "launcher/open_payload.h"
#include "launcher/tail_reader.h"

// What reading a tail takes at most: a block (KEL_TAIL's block size, at most kTailBlockMax; kelpack's
// kTailBlock), one entry (at most kStreamEntryMax, the largest entry read so far), the decoded index,
// the run's window (RunDecoder::WindowSize) and two paths of 32,768 units.
class PayloadTree {
 public:
  // Out of line, as the members' own: each user's code only calls them.
  PayloadTree();
  ~PayloadTree();
  PayloadTree(const PayloadTree&) = delete;
  PayloadTree& operator=(const PayloadTree&) = delete;

  // Opens the payload's tree (TreePayload::Open): CT_OK, or the tree's code, or for a tail whose files
  // fail it (see TailReader) CT_ERR_TREE_ENTRY_DAMAGED. Once opened from a tail, its files can be read
  // once.
  int32_t Open(const LauncherPayload& payload);
  const TreePayload& tree() const { return tree_; }

  // The fault of the tail's files, which comes before whatever the tree made of it: recorded as the
  // launch's failure (see TailReader::RecordFault). False when there was none.
  bool RecordFault(LaunchFailure& failure) const { return tail_.RecordFault(failure); }

 private:
  TailReader tail_;
  EntryStream stream_{tail_};
  TreePayload tree_;
};
