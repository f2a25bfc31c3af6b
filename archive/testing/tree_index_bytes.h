// A tree's index laid out byte by byte as the format says, from its items as given, for the tests that
// read trees kelpack's writer would never write: names with a path, folders in no folder, spoiled counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_archive {

struct HandFolder {
  uint64_t parent;  // 0 the top, k the k-th folder
  std::string name;
};

struct HandFile {
  uint64_t parent;
  std::string name;
  uint64_t size;
  uint64_t time = 0;       // a FILETIME; each written as its difference from the one before
  uint8_t flags = 0;
  std::string inlineData;  // after the tables, in the files' order
};

void PutTreeNumber(std::vector<uint8_t>& out, uint64_t value);
std::vector<uint8_t> HandTreeIndex(const std::vector<HandFolder>& folders, const std::vector<HandFile>& files);

}  // namespace testing_archive
