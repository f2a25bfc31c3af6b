#include "encoder/block_encoder.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "archive/block_decoder.h"
#include "encoder/byte_stats.h"
#include "encoder/lz_encoder.h"
#include "encoder/prefix_encoder.h"
#include "encoder/run_encoder.h"
#include "encoder/workers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each stage's output is needed by several combinations; it is computed once. The prefix stage is only
// planned: its size is known without writing it, and only the block that is kept is written.
class StagedEncoder {
 public:
  StagedEncoder(std::span<const uint8_t> input, Workers& workers) : input_(input), workers_(workers) {
    if (input.size() > kMaxBlockInput) throw std::length_error("a block holds less than 2 GiB");
  }

  // The LZ stage over its two possible inputs, side by side: it takes most of the time.
  void PrepareLz() {
    const bool wanted[2] = {LzFits(false), LzFits(true)};
    for (bool runs : {false, true})
      if (wanted[runs]) LzEscape(runs);
    workers_.ForEach(2, [&](size_t runs) {
      if (wanted[runs]) AfterLz(runs == 1);
    });
  }

  // The size of the block with exactly the stages of `flag`; none when it breaks the decoder's limits.
  std::optional<size_t> Size(uint8_t flag) {
    const bool runs = flag & CT_STAGE_RUNS, lz = flag & CT_STAGE_LZ, prefix = flag & CT_STAGE_PREFIX;
    if (lz && !LzFits(runs)) return std::nullopt;
    const size_t header = 1 + runs + lz;
    const std::span<const uint8_t> data = Data(runs, lz);
    if (!prefix) return header + data.size();
    if (!PrefixFits(data)) return std::nullopt;
    return header + Plan(runs, lz).Size();
  }

  std::optional<Bytes> Block(uint8_t flag) {
    const bool runs = flag & CT_STAGE_RUNS, lz = flag & CT_STAGE_LZ, prefix = flag & CT_STAGE_PREFIX;
    if (lz && !LzFits(runs)) return std::nullopt;
    const std::span<const uint8_t> data = Data(runs, lz);
    if (prefix && !PrefixFits(data)) return std::nullopt;
    Bytes block;
    block.reserve(3 + (prefix ? Plan(runs, lz).Size() : data.size()));
    block.push_back(static_cast<uint8_t>(flag & (CT_STAGE_RUNS | CT_STAGE_LZ | CT_STAGE_PREFIX)));
    if (runs) block.push_back(RunsEscape());
    if (lz) block.push_back(LzEscape(runs));
    if (prefix) {
      const Bytes coded = Plan(runs, lz).Encode();
      block.insert(block.end(), coded.begin(), coded.end());
    } else {
      block.insert(block.end(), data.begin(), data.end());
    }
    return block;
  }

 private:
  // The LZ stage outputs the run-length data, into a buffer of decodedSize + 256 bytes.
  bool LzFits(bool runs) { return AfterRuns(runs).size() <= input_.size() + kBlockSlack; }
  // The prefix stage outputs the data of the stages before it, at most decodedSize bytes.
  bool PrefixFits(std::span<const uint8_t> data) const { return data.size() <= input_.size(); }

  // The counts of the input and of the run-length data give both an escape and a prefix table.
  const ByteCounts& Counts(bool runs) {
    std::optional<ByteCounts>& counts = counts_[runs];
    if (!counts) counts = CountBytes(AfterRuns(runs));
    return *counts;
  }
  uint8_t RunsEscape() { return LeastFrequentByte(Counts(false)); }
  std::span<const uint8_t> AfterRuns(bool runs) {
    if (!runs) return input_;
    if (!afterRuns_) afterRuns_ = EncodeRuns(input_, RunsEscape());
    return *afterRuns_;
  }
  uint8_t LzEscape(bool runs) {
    std::optional<uint8_t>& escape = lzEscape_[runs];
    if (!escape) escape = LeastFrequentByte(Counts(runs));
    return *escape;
  }
  const Bytes& AfterLz(bool runs) {
    std::optional<Bytes>& data = afterLz_[runs];
    if (!data) data = EncodeLz(AfterRuns(runs), LzEscape(runs), workers_);
    return *data;
  }
  std::span<const uint8_t> Data(bool runs, bool lz) { return lz ? AfterLz(runs) : AfterRuns(runs); }
  const PrefixPlan& Plan(bool runs, bool lz) {
    std::optional<PrefixPlan>& plan = plans_[runs][lz];
    if (!plan) {
      if (lz) {
        plan.emplace(AfterLz(runs));
      } else {
        plan.emplace(AfterRuns(runs), Counts(runs));
      }
    }
    return *plan;
  }

  std::span<const uint8_t> input_;
  Workers& workers_;
  std::optional<ByteCounts> counts_[2];
  std::optional<Bytes> afterRuns_;
  std::optional<uint8_t> lzEscape_[2];
  std::optional<Bytes> afterLz_[2];
  std::optional<PrefixPlan> plans_[2][2];
};

bool DecodesTo(const Bytes& block, std::span<const uint8_t> input) {
  Bytes decoded(std::max<size_t>(input.size(), 1));
  const int32_t size = static_cast<int32_t>(input.size());
  return DecodeBlock(block.data(), static_cast<int32_t>(block.size()), decoded.data(), size) == size &&
         std::equal(input.begin(), input.end(), decoded.begin());
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeBlockWith(std::span<const uint8_t> input, uint8_t flag) {
  Workers alone(1);
  return StagedEncoder(input, alone).Block(flag);
}

std::vector<uint8_t> EncodeBlock(std::span<const uint8_t> input, Workers& workers) {
  StagedEncoder encoder(input, workers);
  encoder.PrepareLz();
  struct Candidate {
    size_t size;
    int stages;  // bit 0 run-length, bit 1 LZ, bit 2 prefix; the order of preference on a tie
    uint8_t flag;
  };
  std::vector<Candidate> candidates;
  for (int stages = 0; stages < 8; ++stages) {
    const uint8_t flag = static_cast<uint8_t>((stages & 1 ? CT_STAGE_RUNS : 0) | (stages & 2 ? CT_STAGE_LZ : 0) |
                                              (stages & 4 ? CT_STAGE_PREFIX : 0));
    if (const std::optional<size_t> size = encoder.Size(flag)) candidates.push_back({*size, stages, flag});
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.size, a.stages) < std::tie(b.size, b.stages);
  });
  // Only blocks smaller than the plain one are written, and each is checked by the decoder itself before
  // it is kept.
  for (const Candidate& candidate : candidates) {
    if (candidate.stages == 0) break;
    std::optional<Bytes> block = encoder.Block(candidate.flag);
    if (DecodesTo(*block, input)) return std::move(*block);
  }
  return *encoder.Block(0x00);
}

std::vector<uint8_t> EncodeBlock(std::span<const uint8_t> input) {
  Workers alone(1);
  return EncodeBlock(input, alone);
}
