// The platform's local heap, as the memory blocks need it: a block, zero-filled or as the heap gives
// it, that stays at one address until it is given back.
#pragma once

#include <cstdint>

struct LocalBlock {
  void* handle;         // null when the heap refused the block
  unsigned char* data;  // the block's fixed address
};

LocalBlock TakeLocalBlock(int32_t bytes, bool zeroed);
void GiveBackLocalBlock(void* handle);
