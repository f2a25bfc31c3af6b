// The launcher's load configuration. A launcher is often run from a Downloads folder, where a DLL planted
// beside it could be loaded in place of a system one before WinMain restricts the search: its
// DependentLoadFlags (named Reserved1 in MinGW's headers) make Windows 10 and later load the DLLs that
// the launcher's imports pull in from the system folder only. MinGW's linker does not point the image's
// load configuration directory at this structure: scripts/set_load_config.cpp does, after the link.
#include <windows.h>

#include <cstddef>

namespace {

// Everything else zero: no security cookie, no heap or affinity settings, and on x86 no table of safe
// exception handlers (as in images linked without one), so no handler is refused.
constexpr IMAGE_LOAD_CONFIG_DIRECTORY SystemFolderOnly() {
  IMAGE_LOAD_CONFIG_DIRECTORY config{};
  config.Size = offsetof(IMAGE_LOAD_CONFIG_DIRECTORY, SEHandlerCount) + sizeof config.SEHandlerCount;
  config.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
  return config;
}

}  // namespace

// The name under which linkers know the load configuration; kept by the link (-u) although nothing
// refers to it.
extern "C" constinit const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used = SystemFolderOnly();
