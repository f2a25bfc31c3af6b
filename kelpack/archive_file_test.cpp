/*
 * Checks ArchiveFileSink against digests computed afresh. Each case writes a patterned buffer
 * through the sink in growing pieces and rewrites some ranges of it with their bytes changed. It
 * then expects the sink's block digests and the file read back to match the final buffer.
 * DigestsOf hashes that buffer in blocks of kBlock, the last block short when the size is not a
 * whole number of blocks.
 */
#include "kelpack/archive_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/sha256.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBlock = 1 << 16;

std::vector<uint8_t> DigestsOf(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> digests;
  for (size_t from = 0; from < bytes.size(); from += kBlock) {
    Sha256 sha;
    sha.Add(bytes.data() + from, std::min<size_t>(kBlock, bytes.size() - from));
    digests.resize(digests.size() + Sha256::kSize);
    sha.Finish(digests.data() + digests.size() - Sha256::kSize);
  }
  return digests;
}

// The digests are those of the file as it ends: written in pieces that straddle blocks, with bytes written
// again in a block long passed, across two blocks, and in the last block, still being summed.
TEST(ArchiveFileSink, TheBlocksDigestsAreTheFinalFiles) {
  const fs::path path = fs::temp_directory_path() / "kelpack-archive-file-test.bin";
  const struct {
    const char* what;
    size_t size;
    std::vector<std::pair<size_t, size_t>> rewrites;  // offset, length
  } cases[] = {
      {"nothing written again", 3 * kBlock + 5, {}},
      {"whole blocks", 2 * kBlock, {}},
      {"in the first block", 3 * kBlock + 5, {{4, 100}}},
      {"across two blocks", 3 * kBlock + 5, {{kBlock - 3, 10}}},
      {"in the last, unfinished block", 3 * kBlock + 5, {{3 * kBlock + 1, 4}}},
      {"here and there", 5 * kBlock, {{4, 100}, {4 * kBlock + 7, 2}}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(c.size);
    // The pattern gives blocks different bytes, so a digest taken from the wrong block would
    // differ.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
    // Each case opens a fresh pending file at the same path.
    PendingFile file(path, ".test");
    ArchiveFileSink sink(file, kBlock);
    // Pieces of 1, 10, 37, 118 … bytes, each three times the last plus 7, so they cross block
    // boundaries at varied offsets.
    for (size_t from = 0, piece = 1; from < bytes.size(); from += piece, piece = piece * 3 + 7)
      sink.Write(std::span<const uint8_t>(bytes).subspan(from, std::min(piece, bytes.size() - from)));
    for (const auto& [offset, length] : c.rewrites) {
      // XOR with 0x5A changes every rewritten byte, so a digest that missed the rewrite would not
      // match.
      for (size_t i = offset; i < offset + length; ++i) bytes[i] ^= 0x5A;
      sink.Rewrite(offset, std::span<const uint8_t>(bytes).subspan(offset, length));
    }
    EXPECT_EQ(sink.BlockDigests(), DigestsOf(bytes)) << c.what;
    EXPECT_EQ(ReadBack(file, 0, bytes.size()), bytes) << c.what;
  }
}

}  // namespace
