/*
 * Builds a compressed block from one input by chaining up to three stages: run-length, LZ and
 * prefix coding, in that order. StagedEncoder computes each stage's output and escape byte on
 * first use and caches them, so combinations that share earlier stages reuse them. A block is the
 * flag byte, then the run escape if runs are on, then the LZ escape if LZ is on, then the last
 * stage's data. EncodeBlock tries every combination and keeps the smallest one that DecodeBlock
 * restores exactly.
 */
#include "packer/block_encoder.h"

#include <algorithm>
#include <stdexcept>

#include "archive/block_decoder.h"
#include "packer/byte_stats.h"
#include "packer/lz_encoder.h"
#include "packer/prefix_encoder.h"
#include "packer/run_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each stage's output is needed by several combinations; it is computed once.
class StagedEncoder {
 public:
  explicit StagedEncoder(std::span<const uint8_t> input) : input_(input) {
    if (input.size() > kMaxBlockInput) throw std::length_error("a block holds less than 2 GiB");
  }

  // Returns nullopt when a stage's input is larger than the decoder lets the stage before it
  // write. The header byte keeps only the three stage bits of flag.
  std::optional<Bytes> Block(uint8_t flag) {
    const bool runs = flag & CT_STAGE_RUNS, lz = flag & CT_STAGE_LZ, prefix = flag & CT_STAGE_PREFIX;
    Bytes block;
    block.reserve(input_.size() + 3);
    block.push_back(static_cast<uint8_t>(flag & (CT_STAGE_RUNS | CT_STAGE_LZ | CT_STAGE_PREFIX)));
    const Bytes* data = nullptr;
    if (runs) block.push_back(RunsEscape());
    if (lz) {
      // The LZ stage outputs the run-length data, into a buffer of decodedSize + 256 bytes.
      if (AfterRuns(runs).size() > input_.size() + kBlockSlack) return std::nullopt;
      block.push_back(LzEscape(runs));
      data = &AfterLz(runs);
    } else {
      data = &AfterRuns(runs);
    }
    if (prefix) {
      // The prefix stage outputs the LZ data, at most decodedSize bytes.
      if (data->size() > input_.size()) return std::nullopt;
      data = &Prefixed(runs, lz);
    }
    // plain_ is an empty marker meaning no stage ran, so the input span itself is copied.
    if (data == &plain_) {
      block.insert(block.end(), input_.begin(), input_.end());
    } else {
      block.insert(block.end(), data->begin(), data->end());
    }
    return block;
  }

 private:
  uint8_t RunsEscape() {
    if (!runsEscape_) runsEscape_ = LeastFrequentByte(input_);
    return *runsEscape_;
  }
  const Bytes& AfterRuns(bool runs) {
    if (!runs) return plain_;
    if (!afterRuns_) afterRuns_ = EncodeRuns(input_, RunsEscape());
    return *afterRuns_;
  }
  uint8_t LzEscape(bool runs) {
    // The slot is indexed by whether the run stage ran, because the LZ escape is the least
    // frequent byte of whichever data LZ reads.
    std::optional<uint8_t>& escape = lzEscape_[runs];
    if (!escape) escape = LeastFrequentByte(runs ? std::span<const uint8_t>(AfterRuns(true)) : input_);
    return *escape;
  }
  const Bytes& AfterLz(bool runs) {
    std::optional<Bytes>& data = afterLz_[runs];
    if (!data) data = EncodeLz(runs ? std::span<const uint8_t>(AfterRuns(true)) : input_, LzEscape(runs));
    return *data;
  }
  const Bytes& Prefixed(bool runs, bool lz) {
    // There is one slot for each source prefix coding can read: the input, the run output, LZ of
    // the input, or LZ of the run output.
    std::optional<Bytes>& data = prefixed_[runs][lz];
    if (!data) {
      if (lz) {
        data = EncodePrefix(AfterLz(runs));
      } else {
        data = EncodePrefix(runs ? std::span<const uint8_t>(AfterRuns(true)) : input_);
      }
    }
    return *data;
  }

  // This is a non-owning view, so the caller's bytes must outlive the encoder.
  std::span<const uint8_t> input_;
  const Bytes plain_;  // stands for the input itself, which is not copied
  std::optional<uint8_t> runsEscape_;
  std::optional<Bytes> afterRuns_;
  std::optional<uint8_t> lzEscape_[2];
  std::optional<Bytes> afterLz_[2];
  std::optional<Bytes> prefixed_[2][2];
};

bool DecodesTo(const Bytes& block, std::span<const uint8_t> input) {
  // The buffer has at least one byte, so it exists even for an empty input.
  Bytes decoded(std::max<size_t>(input.size(), 1));
  const int32_t size = static_cast<int32_t>(input.size());
  return DecodeBlock(block.data(), static_cast<int32_t>(block.size()), decoded.data(), size) == size &&
         std::equal(input.begin(), input.end(), decoded.begin());
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeBlockWith(std::span<const uint8_t> input, uint8_t flag) {
  return StagedEncoder(input).Block(flag);
}

std::vector<uint8_t> EncodeBlock(std::span<const uint8_t> input) {
  StagedEncoder encoder(input);
  // Block(0) has no size check that can fail, so it always yields the plain block: the flag byte
  // followed by the input, n + 1 bytes.
  Bytes best = *encoder.Block(0x00);
  for (int stages = 1; stages < 8; ++stages) {
    // Bit 0 of stages selects runs, bit 1 LZ and bit 2 prefix; for example, stages 5 means runs
    // and then prefix.
    const uint8_t flag = static_cast<uint8_t>((stages & 1 ? CT_STAGE_RUNS : 0) | (stages & 2 ? CT_STAGE_LZ : 0) |
                                              (stages & 4 ? CT_STAGE_PREFIX : 0));
    std::optional<Bytes> block = encoder.Block(flag);
    // Every block is checked by the decoder itself before it is kept.
    if (block && block->size() < best.size() && DecodesTo(*block, input)) best = std::move(*block);
  }
  return best;
}
