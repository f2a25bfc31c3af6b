// The LZ copy stage, writer's side: the inverse of DecodeLz.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Encodes input with the escape E into the fewest bytes: literals (E itself as E E) and copies E d c of
// c bytes (1 to 255) from d bytes back (1 to 255, never E, overlapping allowed). The parse is optimal:
// a dynamic program over every position, with the longest match at each of the 255 distances.
std::vector<uint8_t> EncodeLz(std::span<const uint8_t> input, uint8_t escape);
