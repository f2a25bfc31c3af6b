// What ends the launcher when an exception escapes (none should: the decoder catches its own). The
// library's standard handler prints the exception's demangled name to a console that a GUI program does
// not have; replacing it keeps its demangler and printf out of the executable, a third of its size.
#include <cstdlib>

namespace __gnu_cxx {
[[noreturn]] void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
