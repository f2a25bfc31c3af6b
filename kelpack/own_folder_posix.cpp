/*
 * Kelpack's folder from the /proc/self/exe link, or the current folder when that link cannot be
 * read.
 */
#include <system_error>

#include "kelpack/own_folder.h"

std::filesystem::path OwnFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}
