#include <cstdlib>

#include "archive/local_heap.h"

// Off Windows a block is a zero-filled heap block: it never moves, and its address is its handle.
LocalBlock TakeLocalBlock(int32_t bytes) {
  void* data = std::calloc(static_cast<size_t>(bytes), 1);
  return {data, static_cast<unsigned char*>(data)};
}

void GiveBackLocalBlock(void* handle) { std::free(handle); }
