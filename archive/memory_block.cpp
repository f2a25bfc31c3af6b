/*
 * Takes the object's block from the local heap, at least kMinimumSize bytes, zeroed on request,
 * and gives it back on destruction.
 */
#include "archive/memory_block.h"

#include "archive/local_heap.h"

CtMem::CtMem(int32_t requested, Fill fill) {
  if (requested == 0) return;
  const int32_t bytes = requested > kMinimumSize ? requested : kMinimumSize;
  const LocalBlock block = TakeLocalBlock(bytes, fill == kZeroed);
  // A refused request leaves the object empty, with null data and size 0.
  if (!block.handle) return;
  handle_ = block.handle;
  data_ = block.data;
  size_ = bytes;
}

CtMem::~CtMem() {
  if (handle_) GiveBackLocalBlock(handle_);
}
