// The LZ copy stage, writer's side: the inverse of DecodeLz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class Workers;

// Encodes input with the escape E into the fewest bytes: literals (E itself as E E) and copies E d c of
// c bytes (1 to 255) from d bytes back (1 to 255, never E, overlapping allowed). The parse is optimal:
// a dynamic program over every position, with the longest match there, from the nearest distance that
// has it. The workers share the match scan.
std::vector<uint8_t> EncodeLz(std::span<const uint8_t> input, uint8_t escape);
std::vector<uint8_t> EncodeLz(std::span<const uint8_t> input, uint8_t escape, Workers& workers);

// How LongestMatches compares bytes: with the vector instructions of the build's target where the code
// has them (SSE2), or in plain C++. Both give the same lengths.
enum class MatchScan { kVector, kPlain };

// For each position i of [begin, end) (end at most input.size()), longest[i - begin]: the length of the
// longest match at i with the bytes 1 to 255 back, the distance equal to the escape left out, at most
// 255 bytes and never past the end of input.
void LongestMatches(std::span<const uint8_t> input, uint8_t escape, size_t begin, size_t end, uint8_t* longest,
                    MatchScan scan = MatchScan::kVector);
