// The layout of a compressed block, shared by the decoder and the writer.
#pragma once

#include <cstdint>

// Flag byte bits: which stages were applied. The writer applies run-length, then LZ copy, then prefix
// code; the decoder undoes them in reverse. Other bits are ignored and written as 0.
constexpr uint8_t CT_STAGE_PREFIX = 0x10;
constexpr uint8_t CT_STAGE_RUNS = 0x20;  // its escape byte follows the flag byte
constexpr uint8_t CT_STAGE_LZ = 0x40;    // its escape byte follows (after the run-length escape)

// The intermediate buffers hold decodedSize plus this many bytes: the LZ stage may output that much.
constexpr int32_t kBlockSlack = 256;

// Prefix-code stage header: [w0 << 4 | w1] [w2] [n, 0 meaning 256] [n table bytes], then the coded bits.
constexpr int kPrefixHeaderBytes = 3;
constexpr int kPrefixClassCount = 4;
constexpr uint8_t kPrefixFixedWidth = 8;  // width of the last class, not stored
constexpr uint8_t kPrefixMaxWidth = 8;
