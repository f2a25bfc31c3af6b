// The run-length stage, writer's side: the inverse of DecodeRuns.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Encodes input with the escape R: literals (R itself as R R), and after a byte, further copies of it
// as R n tokens (n from 1 to 255, never 0 nor R). A run at the very start repeats the byte 0, as the
// decoder's previous byte is 0 before the first literal.
std::vector<uint8_t> EncodeRuns(std::span<const uint8_t> input, uint8_t escape);
