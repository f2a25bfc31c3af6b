// Deterministic sample data for the encoder tests and the benchmarks: each kind stands for a kind of
// file that publishers pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample_data {

using Bytes = std::vector<uint8_t>;

Bytes EnglishLikeText(size_t size, uint32_t seed = 1);  // words, punctuation and line breaks
Bytes RandomBytes(size_t size, uint32_t seed = 2);      // incompressible
Bytes Zeros(size_t size);
Bytes RunsOf(size_t size, uint32_t seed = 3);           // runs of random length (1 to 600) of random bytes
Bytes BinaryLike(size_t size, uint32_t seed = 4);       // records of small integers, zeros and repeated tables
Bytes Mixed(size_t size, uint32_t seed = 5);            // the above, in pieces one after another

struct Sample {
  std::string name;
  Bytes bytes;
};

// One sample of each kind, of the given size.
std::vector<Sample> AllKinds(size_t size);

// Every kind at the lengths where the stages change behaviour (empty, one byte, a window, a window and
// one, beyond 64 KiB), made once.
const std::vector<Sample>& StageEdgeSamples();

}  // namespace sample_data
