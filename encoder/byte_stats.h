// Byte statistics that the stage encoders choose by.
#pragma once

#include <array>
#include <cstdint>
#include <span>

using ByteCounts = std::array<uint64_t, 256>;

ByteCounts CountBytes(std::span<const uint8_t> bytes);

// The byte value that occurs least often (the lowest such value on a tie): the cheapest escape, since
// every literal occurrence of the escape costs a second byte.
uint8_t LeastFrequentByte(std::span<const uint8_t> bytes);
uint8_t LeastFrequentByte(const ByteCounts& counts);
