// The tree's files read as the run takes them: a file that is no longer the size it was listed with is
// refused by name, as is one that cannot be read, so that the index never says what the run does not hold.
#include "kelpack/source_tree_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_io.h"

namespace fs = std::filesystem;

namespace {

TEST(SourceTreeData, AFileThatChangedSinceItWasListedIsRefusedByName) {
  const fs::path folder = fs::temp_directory_path() / "kelpack-source-tree-data";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "a.bin", std::ios::binary) << std::string(10, 'a');
  std::ofstream(folder / "b.bin", std::ios::binary) << std::string(5, 'b');
  const std::vector<InputFile> inputs = {{"a.bin", SourcePath(folder / "a.bin")},
                                         {"b.bin", SourcePath(folder / "b.bin")},
                                         {"c.bin", SourcePath(folder / "c.bin")}};
  // b.bin was listed with 6 bytes; c.bin is gone.
  const std::vector<TreeFileIn> files = {
      {"a.bin", {}, std::nullopt, 10}, {"b.bin", {}, std::nullopt, 6}, {"c.bin", {}, std::nullopt, 1}};
  SourceTreeData source(files, inputs);
  std::vector<uint8_t> piece(4);
  source.Read(files[0], 0, piece);
  source.Read(files[0], 4, piece);
  EXPECT_EQ(std::string(piece.begin(), piece.end()), "aaaa");
  try {
    source.Read(files[1], 0, piece);
    ADD_FAILURE() << "b.bin's size is not checked";
  } catch (const KelpackError& error) {
    EXPECT_NE(std::string(error.what()).find(PathText(folder / "b.bin") + " changed while it was packed"),
              std::string::npos)
        << error.what();
  }
  try {
    source.Read(files[2], 0, std::span<uint8_t>(piece).first(1));
    ADD_FAILURE() << "c.bin is read";
  } catch (const KelpackError& error) {
    EXPECT_NE(std::string(error.what()).find("cannot read " + PathText(folder / "c.bin")), std::string::npos)
        << error.what();
  }
  fs::remove_all(folder);
}

}  // namespace
