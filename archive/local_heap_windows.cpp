#include <windows.h>

#include "archive/local_heap.h"

LocalBlock TakeLocalBlock(int32_t bytes, bool zeroed) {
  HLOCAL handle = LocalAlloc(LMEM_MOVEABLE | (zeroed ? LMEM_ZEROINIT : 0), static_cast<SIZE_T>(bytes));
  if (!handle) return {nullptr, nullptr};
  // The lock is held until the block is given back, so the moveable block never moves.
  void* data = LocalLock(handle);
  if (!data) {
    LocalFree(handle);
    return {nullptr, nullptr};
  }
  return {handle, static_cast<unsigned char*>(data)};
}

void GiveBackLocalBlock(void* handle) {
  LocalUnlock(static_cast<HLOCAL>(handle));
  LocalFree(static_cast<HLOCAL>(handle));
}
