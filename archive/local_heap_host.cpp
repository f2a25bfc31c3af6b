#include <cstdlib>

#include "archive/local_heap.h"

// Off Windows a block is a heap block: it never moves, and its address is its handle.
LocalBlock TakeLocalBlock(int32_t bytes, bool zeroed) {
  void* data = zeroed ? std::calloc(static_cast<size_t>(bytes), 1) : std::malloc(static_cast<size_t>(bytes));
  return {data, static_cast<unsigned char*>(data)};
}

void GiveBackLocalBlock(void* handle) { std::free(handle); }
