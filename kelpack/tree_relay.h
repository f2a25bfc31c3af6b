// A tree's files decoded on a thread of their own while the caller's thread takes them: a run's LZMA2
// stream decodes on one thread only, and writing the files beside it rather than after it hides their
// cost. The bytes go across in a few batches of 1 MiB, so the memory stays bounded whatever the files'
// sizes.
#pragma once

#include <cstdint>

#include "archive/tree_payload.h"

// tree.ReadFiles(visitor), read on another thread: the visitor hears the same calls in the same order on
// this one (End's bytes always null, as if none were still in memory), and its false stops the reading
// (CT_STOPPED). What the reading threw is thrown here, once it has stopped.
int32_t ReadFilesBeside(const TreePayload& tree, TreeFileVisitor& visitor);
