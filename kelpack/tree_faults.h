// A tree's faults as verify, extract and list tell them: one sentence each, naming the entry, and the
// path or name at fault where there is one.
#pragma once

#include <cstdint>
#include <string>

#include "archive/tree_payload.h"
#include "kelpack/payload_reader.h"
#include "kelpack/tree_shape.h"

// Why OpenTree over the archive `bytes`, whose first entry is a tree's index and whose shape is `shape`,
// gave `error`.
std::string TreeOpenFault(const PayloadBytes& bytes, const TreeShape& shape, const TreePayload& tree, int32_t error);

// How far the reading of a tree's files has come, for the sentence of a fault of its run: a visitor of
// its own (verify's), or told of each call by another.
class TreeReading : public TreeFileVisitor {
 public:
  bool Begin(const TreeFile& file) override {
    current_ = file;
    return true;
  }
  bool Take(const uint8_t*, size_t size) override {
    if (!current_.inlineData) runBytes_ += size;
    return true;
  }
  bool End(const TreeFile&, const uint8_t*) override {
    ++ended_;
    return true;
  }

  // The files a fault of the run takes with it: the one that was decoding and those after it.
  uint32_t Lost(const TreeIndex& index) const { return index.FileCount() - ended_; }

  // Why ReadFiles gave `error`, a fault of the run: which of its entries is damaged or does not decode,
  // and how, then the files it takes with it ("; it takes bin/x.dat and the 3 files after it with it").
  std::string Fault(const PayloadBytes& bytes, const TreeIndex& index, int32_t error) const;

 private:
  TreeFile current_{};
  uint64_t runBytes_ = 0;  // of the run's decoded bytes, those that came out
  uint32_t ended_ = 0;
};

// What follows the tree's entries (its index and its run) in the archive: empty when the archive ends with
// them or with a header of size 0, as the launcher's walk needs, else how many entries or bytes are not
// part of the tree.
std::string AfterTreeFault(const TreeShape& shape);
