// kelpack run as a command in the tests, its output and errors kept, and the files its tests make.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelpack/commands.h"

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

inline Outcome Kelpack(const Arguments& arguments, const Terminal& terminal = {}) {
  std::ostringstream out, err;
  const int status = RunKelpack(arguments, out, err, terminal);
  return {status, out.str(), err.str()};
}

// The file and the folders above it.
inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
}
