#include "encoder/run_encoder.h"

namespace {

// Covers `count` further copies of the previous byte, whose literal costs `literalCost` bytes, with
// the fewest bytes: full tokens, then the remainder as literals or as one more token.
void EmitRun(std::vector<uint8_t>& out, uint8_t escape, uint8_t previous, uint64_t count) {
  const auto allowed = [escape](uint64_t n) { return n != 0 && n != escape; };
  const uint64_t longest = allowed(255) ? 255 : 254;
  const uint64_t literalCost = previous == escape ? 2 : 1;
  auto literal = [&] {
    out.push_back(previous);
    if (previous == escape) out.push_back(escape);
  };
  while (count >= longest) {
    out.push_back(escape);
    out.push_back(static_cast<uint8_t>(longest));
    count -= longest;
  }
  if (count == 0) return;
  if (count * literalCost <= 2) {
    for (uint64_t i = 0; i < count; ++i) literal();
  } else if (allowed(count)) {
    out.push_back(escape);
    out.push_back(static_cast<uint8_t>(count));
  } else {
    // count is the escape value itself: a token one shorter, and one literal.
    out.push_back(escape);
    out.push_back(static_cast<uint8_t>(count - 1));
    literal();
  }
}

}  // namespace

std::vector<uint8_t> EncodeRuns(std::span<const uint8_t> input, uint8_t escape) {
  std::vector<uint8_t> out;
  out.reserve(input.size() + input.size() / 64 + 16);
  uint8_t previous = 0;
  for (size_t i = 0; i < input.size();) {
    size_t run = 0;
    while (i + run < input.size() && input[i + run] == previous) ++run;
    if (run > 0) {
      EmitRun(out, escape, previous, run);
      i += run;
      continue;
    }
    if (input[i] == escape) {
      out.insert(out.end(), {escape, escape});
      previous = input[i++];
      continue;
    }
    // Literals up to the next escape or repeated byte, copied at once: most of the input is such.
    size_t end = i + 1;
    while (end < input.size() && input[end] != input[end - 1] && input[end] != escape) ++end;
    out.insert(out.end(), input.begin() + static_cast<ptrdiff_t>(i), input.begin() + static_cast<ptrdiff_t>(end));
    previous = input[end - 1];
    i = end;
  }
  return out;
}
