/*
 * A memory payload opens as a tree directly; a tail opens its reader first, and the tree then
 * reads through the stream over it.
 */
#include "launcher/payload_tree.h"

#include "archive/compress_error.h"

PayloadTree::PayloadTree() = default;
PayloadTree::~PayloadTree() = default;

int32_t PayloadTree::Open(const LauncherPayload& payload) {
  if (!payload.tail) return tree_.Open(payload.archive);
  if (!tail_.Open(payload.tail, payload.tailSize, payload.module)) return CT_ERR_TREE_ENTRY_DAMAGED;
  return tree_.Open(stream_);
}
