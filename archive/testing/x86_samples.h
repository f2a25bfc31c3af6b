// Data for the x86 filter's tests: conversions worked out by hand, and buffers dense in E8 and E9 bytes
// and in operands whose high byte is 00 or FF, where the filter's history decides the most.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace x86_samples {

using Bytes = std::vector<uint8_t>;

struct Example {
  std::string what;
  Bytes plain;
  Bytes filtered;  // encoded with start offset 0
};

const std::vector<Example>& WorkedExamples();

// `count` buffers of 0 to maxSize bytes, three bytes in eight E8 or E9, two 00 or FF.
std::vector<Bytes> CallHeavyBuffers(std::mt19937& random, int count, size_t maxSize);

// Machine-code-like bytes: short instructions among calls and jumps to a few hundred targets, so that
// the absolute targets the filter makes repeat.
Bytes CodeLike(size_t size, uint32_t seed);

}  // namespace x86_samples
