#include "archive/x86_filter.h"

#include <bit>
#include <cstring>

namespace {

// The high byte of the operand of a call or jump within 16 MiB either way: all zeros or all ones. Only
// such operands are converted, and a converted one keeps that form.
inline bool IsNearHighByte(uint8_t b) { return b == 0x00 || b == 0xFF; }

// An E8 or E9 byte that was seen but not converted leaves a mark for the three positions after it: bit k
// of the history for the candidate k + 1 bytes back. A candidate is taken for an operand only with at most
// one mark, which then lies MarkDistance(history) bytes back.
inline int MarkDistance(uint32_t history) { return std::bit_width(history); }

// The operand at p (little-endian, four bytes) as seen from the instruction's end at `next`, converted.
// The operand may share bytes with the one of the marked candidate before it: where the converted value
// puts a near high byte in that shared byte, it would read as a call there, so the value is taken again
// with those bits inverted, until the shared byte no longer looks like one.
uint32_t ConvertOperand(const uint8_t* p, uint32_t next, uint32_t history, bool encode) {
  uint32_t operand = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  for (;;) {
    const uint32_t converted = encode ? operand + next : operand - next;
    if (history == 0) return converted;
    const int shift = 8 * MarkDistance(history);
    if (!IsNearHighByte(static_cast<uint8_t>(converted >> (24 - shift)))) return converted;
    operand = converted ^ ((1u << (32 - shift)) - 1);
  }
}

constexpr uint64_t kOnes = 0x0101010101010101ull;

// The position of the first E8 or E9 byte from `from` on, looking at whole words while a word's bytes all
// lie before `end`; `end` when there is none before it.
size_t NextCandidate(const uint8_t* data, size_t from, size_t end) {
  size_t i = from;
  for (; i + 8 <= end; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    // A byte is E8 or E9 when it is E8 but for its lowest bit: zero in y.
    const uint64_t y = (word ^ (kOnes * 0xE8)) & (kOnes * 0xFE);
    const uint64_t zeros = (y - kOnes) & ~y & (kOnes * 0x80);
    if (zeros) return i + static_cast<size_t>(std::countr_zero(zeros) / 8);
  }
  while (i < end && (data[i] & 0xFE) != 0xE8) ++i;
  return i;
}

}  // namespace

void X86Filter(uint8_t* data, size_t size, X86FilterDirection direction) {
  if (size < 5) return;
  const bool encode = direction == X86FilterDirection::kEncode;
  // Positions count modulo 2^32, as the filter's addresses do.
  uint32_t history = 0;
  size_t lastCandidate = 0;
  // A candidate needs the four bytes of its operand after it.
  const size_t end = size - 4;
  size_t i = 0;
  while ((i = NextCandidate(data, i, end)) < end) {
    // The marks move on by the distance from the last candidate (its own mark is set already).
    const size_t gap = i - lastCandidate;
    history = gap > 3 ? 0 : (history << gap >> 1) & 7;
    lastCandidate = i;
    // A single mark allows the candidate unless that earlier one's operand would end in a near high byte.
    const bool marksAllow =
        history == 0 || (std::has_single_bit(history) && !IsNearHighByte(data[i + 4 - MarkDistance(history)]));
    if (marksAllow && IsNearHighByte(data[i + 4])) {
      const uint32_t value = ConvertOperand(data + i + 1, static_cast<uint32_t>(i + 5), history, encode);
      data[i + 1] = static_cast<uint8_t>(value);
      data[i + 2] = static_cast<uint8_t>(value >> 8);
      data[i + 3] = static_cast<uint8_t>(value >> 16);
      data[i + 4] = (value >> 24) & 1 ? 0xFF : 0x00;
      i += 5;  // the next candidate lies more than three bytes on: no marks
    } else {
      history = ((history << 1) & 7) | 1;
      ++i;
    }
  }
}
