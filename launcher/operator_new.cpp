// The launcher's allocation. The library's operator new throws std::bad_alloc, which nothing in the
// launcher catches, and a throw links the exception machinery: the unwinder, and the threads library that
// guards it. A refused allocation ends the process as an uncaught bad_alloc would.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  std::abort();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
