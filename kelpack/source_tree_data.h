// The bytes of a tree's files read from the inputs as the run takes them, a piece at a time: memory holds
// no file whole. Each file is opened when the run reaches it and must still be the size it had when the
// tree was listed (its size is in the index, written first).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "encoder/tree_writer.h"
#include "kelpack/tree_input.h"

class SourceTreeData : public TreeDataSource {
 public:
  // files[i] is read from inputs[i].
  SourceTreeData(std::span<const TreeFileIn> files, std::span<const InputFile> inputs)
      : files_(files), inputs_(inputs) {}

  void Read(const TreeFileIn& file, uint64_t offset, std::span<uint8_t> into) override;

 private:
  std::span<const TreeFileIn> files_;
  std::span<const InputFile> inputs_;
  const TreeFileIn* open_ = nullptr;
  std::unique_ptr<SourceReader> reader_;
};
