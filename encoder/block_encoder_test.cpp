// Blocks of every stage combination through the block decoder, and the encoder's choice among them.
#include "encoder/block_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "archive/block_decoder.h"
#include "archive/block_format.h"
#include "encoder/byte_stats.h"
#include "encoder/lz_encoder.h"
#include "encoder/testing/sample_data.h"
#include "encoder/workers.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes DecodedBlock(const Bytes& block, size_t size) {
  Bytes out(std::max<size_t>(size, 1), 0xEE);
  const int32_t written = DecodeBlock(block.data(), static_cast<int32_t>(block.size()), out.data(),
                                      static_cast<int32_t>(size));
  if (written != static_cast<int32_t>(size)) return {0xDE, 0xAD};
  out.resize(size);
  return out;
}

TEST(EncodeBlock, EveryStageCombinationRoundTrips) {
  for (const auto& [name, input] : sample_data::StageEdgeSamples()) {
    for (int flag = 0; flag <= 0x70; flag += 0x10) {
      const std::optional<Bytes> block = EncodeBlockWith(input, static_cast<uint8_t>(flag));
      if (!block) continue;
      ASSERT_EQ((*block)[0], flag);
      ASSERT_EQ(DecodedBlock(*block, input.size()), input) << name << " flag " << flag;
    }
  }
}

TEST(EncodeBlock, KeepsTheSmallestBlockThatDecodes) {
  for (const auto& [name, input] : sample_data::StageEdgeSamples()) {
    const Bytes block = EncodeBlock(input);
    ASSERT_EQ(DecodedBlock(block, input.size()), input) << name;
    size_t smallest = input.size() + 1;
    for (int flag = 0x10; flag <= 0x70; flag += 0x10)
      if (const std::optional<Bytes> candidate = EncodeBlockWith(input, static_cast<uint8_t>(flag)))
        smallest = std::min(smallest, candidate->size());
    EXPECT_EQ(block.size(), smallest) << name;
  }
}

TEST(EncodeBlock, RespectsTheDecodersLimits) {
  // Every byte value once: the LZ stage must escape one of them, so its data outgrows the input, and a
  // prefix stage over it would write more than decodedSize bytes.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_FALSE(EncodeBlockWith(all, CT_STAGE_LZ | CT_STAGE_PREFIX));
  EXPECT_TRUE(EncodeBlockWith(all, CT_STAGE_LZ));
  EXPECT_EQ(EncodeBlock(all)[0], 0x00) << "nothing beats the plain block on such data";

  const Bytes text = sample_data::EnglishLikeText(20000);
  EXPECT_LT(EncodeBlock(text).size(), text.size() / 2);
  EXPECT_LT(EncodeBlock(sample_data::Zeros(100000)).size(), 1200u);
}

TEST(EncodeBlock, TheWorkersChangeNothing) {
  // Beyond a MiB, the LZ scan is split into slices; the two LZ stages run side by side.
  Bytes zeros(1'300'000, 0);
  for (size_t i = 0; i < zeros.size(); i += 4099) zeros[i] = static_cast<uint8_t>(i);
  const Bytes inputs[] = {sample_data::Mixed(2'200'000), zeros, sample_data::BinaryLike(70000)};
  Workers workers(3);
  for (const Bytes& input : inputs) {
    const uint8_t escape = LeastFrequentByte(input);
    EXPECT_EQ(EncodeLz(input, escape, workers), EncodeLz(input, escape)) << input.size() << " bytes";
    EXPECT_EQ(EncodeBlock(input, workers), EncodeBlock(input)) << input.size() << " bytes";
  }
}

}  // namespace
