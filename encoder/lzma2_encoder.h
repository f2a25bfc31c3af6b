// LZMA2, writer's side: the stored data of a mode 4 or 5 entry (the filter byte, the dictionary byte and
// a raw LZMA2 stream with its end marker), which DecodeLzma2Data turns back into exactly the input.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class Workers;

// The stored data for input, with the x86 filter where it makes the entry smaller. The workers share the
// work on a large input; the bytes are the same whatever their number.
std::vector<uint8_t> EncodeLzma2Data(std::span<const uint8_t> input);
std::vector<uint8_t> EncodeLzma2Data(std::span<const uint8_t> input, Workers& workers);
