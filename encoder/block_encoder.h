// Compressed blocks, writer's side: the inverse of DecodeBlock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/block_format.h"

class Workers;

// The largest input a block can hold: the decoder's buffers take decodedSize + 256 bytes.
constexpr size_t kMaxBlockInput = INT32_MAX - kBlockSlack;

// The block with exactly the stages of `flag` (CT_STAGE_* bits; none: the plain block), applied in the
// writer's order, run-length, LZ copy, prefix code, each escape the least frequent byte of its stage's
// input; or none when it breaks the decoder's limits: the prefix stage may output at most input.size()
// bytes, the LZ stage input.size() + 256.
std::optional<std::vector<uint8_t>> EncodeBlockWith(std::span<const uint8_t> input, uint8_t flag);

// The smallest of the blocks of every stage combination that DecodeBlock turns back into exactly input;
// the plain block when none is smaller (on a tie, the one with the fewest stages, run-length before LZ
// before prefix). Input longer than kMaxBlockInput is a caller's error (std::length_error). The workers
// share the stages; the block is the same whatever their number.
std::vector<uint8_t> EncodeBlock(std::span<const uint8_t> input);
std::vector<uint8_t> EncodeBlock(std::span<const uint8_t> input, Workers& workers);
