#include "encoder/archive_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

// Keeps only how many bytes it was given and where it was last written again: an archive of gibibytes
// in no memory.
class CountingSink : public ArchiveSink {
 public:
  uint64_t size = 0;
  uint64_t rewritten = 0;

  void Write(std::span<const uint8_t> bytes) override { size += bytes.size(); }
  void Rewrite(uint64_t offset, std::span<const uint8_t>) override { rewritten = offset; }
};

// A tree's archive goes past 2 GiB and 4 GiB, where 32-bit positions would end or wrap around.
TEST(ArchiveStreamWriter, ATreesArchivePassesTwoAndFourGibibytes) {
  CountingSink sink;
  ArchiveStreamWriter writer(sink);
  const std::vector<uint8_t> entry(16 << 20, 0);
  while (writer.Size() < (4ull << 30) + entry.size()) writer.Add(entry);
  EXPECT_EQ(sink.size, writer.Size());
  const uint64_t last = writer.Size() - entry.size();
  ASSERT_GT(last, 4ull << 30);
  writer.Replace(last, entry);
  EXPECT_EQ(sink.rewritten, last);
  EXPECT_THROW(writer.Replace(last + 1, entry), std::out_of_range) << "past the end";
}

}  // namespace
