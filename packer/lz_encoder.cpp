#include "packer/lz_encoder.h"

#include <algorithm>

namespace {

constexpr int kMaxDistance = 255;
constexpr int kMaxCount = 255;
constexpr uint32_t kCopyCost = 3;  // E, d, c

}  // namespace

std::vector<uint8_t> EncodeLz(std::span<const uint8_t> input, uint8_t escape) {
  const size_t n = input.size();
  // cost[i]: the fewest bytes that encode input[i..n). The program runs from the end, so that the
  // match lengths at each distance can be carried from position i + 1 to i.
  std::vector<uint64_t> cost(n + 1, 0);
  std::vector<uint8_t> copyCount(n, 0);  // 0: a literal at this position
  std::vector<uint8_t> copyDistance(n, 0);
  uint8_t match[kMaxDistance + 1] = {};  // match[d]: how far input[i..] equals input[i - d..]

  for (size_t i = n; i-- > 0;) {
    const int reach = static_cast<int>(std::min<size_t>(i, kMaxDistance));
    const uint8_t current = input[i];
    int longest = 0;
    int longestDistance = 0;
    for (int d = 1; d <= reach; ++d) {
      match[d] = input[i - d] == current ? static_cast<uint8_t>(match[d] + (match[d] < kMaxCount)) : 0;
      if (match[d] > longest && d != escape) {
        longest = match[d];
        longestDistance = d;
      }
    }
    // Distances beyond the start cannot match here, nor carry a match to the positions before.
    for (int d = reach + 1; d <= kMaxDistance; ++d) match[d] = 0;

    cost[i] = cost[i + 1] + (current == escape ? 2 : 1);
    // Any count up to the longest match is possible at its distance: take the cheapest continuation.
    for (int count = 1; count <= longest; ++count) {
      if (cost[i + count] + kCopyCost < cost[i]) {
        cost[i] = cost[i + count] + kCopyCost;
        copyCount[i] = static_cast<uint8_t>(count);
        copyDistance[i] = static_cast<uint8_t>(longestDistance);
      }
    }
  }

  std::vector<uint8_t> out;
  out.reserve(cost[0]);
  for (size_t i = 0; i < n;) {
    if (copyCount[i] != 0) {
      out.insert(out.end(), {escape, copyDistance[i], copyCount[i]});
      i += copyCount[i];
      continue;
    }
    out.push_back(input[i]);
    if (input[i] == escape) out.push_back(escape);
    ++i;
  }
  return out;
}
