#include "kelpack/source_tree_data.h"

#include "support/file_io.h"

void SourceTreeData::Read(const TreeFileIn& file, uint64_t offset, std::span<uint8_t> into) {
  if (open_ != &file || offset == 0) {
    reader_.reset();
    const InputFile& input = inputs_[static_cast<size_t>(&file - files_.data())];
    reader_ = std::make_unique<SourceReader>(input.source);
    if (reader_->size() != file.Size())
      throw KelpackError(PathText(input.source.shown()) + " changed while it was packed: it held " +
                         std::to_string(file.Size()) + " bytes, and now " + std::to_string(reader_->size()));
    open_ = &file;
  }
  reader_->Read(into);
}
