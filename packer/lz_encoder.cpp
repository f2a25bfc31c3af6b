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
  uint8_t usable[kMaxDistance + 1];       // 0xFF for a distance a copy may take, 0 for the escape
  for (int d = 0; d <= kMaxDistance; ++d) usable[d] = d == escape ? 0 : 0xFF;
  // The input backwards, so that the bytes d = 1, 2, ... before position i lie in ascending order.
  const std::vector<uint8_t> reversed(input.rbegin(), input.rend());

  for (size_t i = n; i-- > 0;) {
    const int reach = static_cast<int>(std::min<size_t>(i, kMaxDistance));
    const uint8_t current = input[i];
    const uint8_t* before = reversed.data() + (n - 1 - i);  // before[d] == input[i - d]
    // Plain passes the compiler can vectorise: carry the matches, find the longest (the escape is no
    // distance), then the nearest distance that has it.
    for (int d = 1; d <= reach; ++d)
      match[d] = before[d] == current ? static_cast<uint8_t>(match[d] + (match[d] < kMaxCount)) : 0;
    // Distances beyond the start cannot match here, nor carry a match to the positions before.
    for (int d = reach + 1; d <= kMaxDistance; ++d) match[d] = 0;
    uint8_t longest = 0;
    for (int d = 1; d <= kMaxDistance; ++d) longest = std::max(longest, static_cast<uint8_t>(match[d] & usable[d]));

    cost[i] = cost[i + 1] + (current == escape ? 2 : 1);
    // The cost never grows from one position to the next (a parse of input[i..] gives one of input[i+1..]
    // that is no longer: drop a first literal, or shorten a first copy by one), so of all copies here the
    // longest is the cheapest.
    if (longest > 0 && cost[i + longest] + kCopyCost < cost[i]) {
      int distance = 1;
      while (match[distance] != longest || !usable[distance]) ++distance;
      cost[i] = cost[i + longest] + kCopyCost;
      copyCount[i] = longest;
      copyDistance[i] = static_cast<uint8_t>(distance);
    }
  }

  std::vector<uint8_t> out;
  out.reserve(cost[0]);
  for (size_t i = 0; i < n;) {
    if (copyCount[i] != 0) {
      out.push_back(escape);
      out.push_back(copyDistance[i]);
      out.push_back(copyCount[i]);
      i += copyCount[i];
      continue;
    }
    out.push_back(input[i]);
    if (input[i] == escape) out.push_back(escape);
    ++i;
  }
  return out;
}
