// The prices the parse adds up are what the coder codes: each packet's price equals its bits priced one
// by one as the coder codes them, and each path the parse takes costs what its packets cost. Random data
// is left to be stored, but for its copies.
#include "encoder/lzma_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoder/lzma_coder.h"
#include "encoder/lzma_prices.h"
#include "encoder/range_encoder.h"
#include "encoder/testing/sample_data.h"

namespace {

using namespace lzma_encoder;
using Bytes = std::vector<uint8_t>;

struct Case {
  std::string name;
  Bytes data;
  Properties properties;
};

// Three blocks of noise and a short one, not noise, holding copies of their own earlier bytes: 20,000
// bytes, 400, and 10,000 with a byte changed every 1,000; then text. The noise is random bytes, or not
// random: every 177th byte zero.
constexpr size_t kNoiseBytes = 3 << 16;
struct CopyIn {
  size_t from, to, length;
};
constexpr CopyIn kCopies[] = {{5000, 140000, 20000}, {30000, 170000, 400}, {40000, 175000, 10000}};
constexpr size_t kEdited = 175500, kEditEvery = 1000;

Bytes NoiseWithCopies(bool random) {
  Bytes data = sample_data::RandomBytes(kNoiseBytes + 4000, 11);
  if (!random)
    for (size_t i = 0; i < data.size(); i += 177) data[i] = 0;
  for (const CopyIn& copy : kCopies)
    std::copy(data.begin() + copy.from, data.begin() + copy.from + copy.length, data.begin() + copy.to);
  for (size_t at = kEdited; at < kCopies[2].to + kCopies[2].length; at += kEditEvery) data[at] ^= 0x5A;
  const Bytes text = sample_data::EnglishLikeText(30000);
  data.insert(data.end(), text.begin(), text.end());
  return data;
}

// Data that takes every kind of packet, under properties that use every context bit; and noise.
std::vector<Case> Inputs() {
  std::vector<Case> cases = {{"text", sample_data::EnglishLikeText(60000), {3, 0, 2}},
                             {"binary", sample_data::BinaryLike(60000), {0, 2, 2}},
                             {"mixed", sample_data::Mixed(80000), {1, 1, 0}},
                             {"runs", sample_data::RunsOf(30000), {4, 0, 4}},
                             {"random data with copies", NoiseWithCopies(true), {3, 0, 2}},
                             {"noise with copies", NoiseWithCopies(false), {0, 2, 0}}};
  std::ifstream dll("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernelbase.dll", std::ios::binary);
  Bytes code((std::istreambuf_iterator<char>(dll)), std::istreambuf_iterator<char>());
  if (code.size() > 200000) cases.push_back({"kernelbase.dll", Bytes(code.begin() + 100000, code.begin() + 200000), {3, 0, 0}});
  return cases;
}

// The bits of the packet as the coder codes them, each priced: on a copy, which the coding moves on.
uint32_t CodedPrice(const PacketCoder& coder, const Bytes& data, size_t pos, Packet packet) {
  PacketCoder copy = coder;
  BitPriceCounter counter;
  copy.Code(counter, data.data(), pos, packet);
  return counter.Price();
}

uint32_t CommonLength(const Bytes& data, size_t pos, size_t distance) {
  uint32_t length = 0;
  while (length < kMatchMaxLength && pos + length < data.size() && data[pos + length] == data[pos + length - distance])
    ++length;
  return length;
}

// Every packet that fits at pos: a literal, a short repeat, the repeats and some matches at their
// lengths 2 to 6 and their longest.
std::vector<Packet> PacketsAt(const Bytes& data, size_t pos, const uint32_t* reps) {
  std::vector<Packet> packets = {{1, 0}};
  std::vector<uint32_t> distances;
  for (int i = 0; i < 4; ++i) distances.push_back(reps[i] + 1);
  for (uint32_t distance : {1u, 2u, 4u, 7u, 100u, 1000u, 5000u, 40000u}) distances.push_back(distance);
  for (uint32_t distance : distances) {
    if (distance > pos) continue;
    const uint32_t longest = CommonLength(data, pos, distance);
    if (longest >= 1) packets.push_back({1, distance});
    for (uint32_t length = 2; length <= longest; length = length < 6 ? length + 1 : length == longest ? longest + 1 : longest)
      packets.push_back({length, distance});
  }
  return packets;
}

TEST(PacketPrice, IsWhatTheCoderCodes) {
  for (const Case& c : Inputs()) {
    PacketCoder coder(c.properties);
    Parser parser(c.data, {32, 16});
    std::vector<uint8_t> coded;
    RangeEncoder rc(coded);
    size_t pos = 0;
    int checked = 0;
    while (!parser.Done()) {
      for (const Packet& packet : parser.Next(coder)) {
        if (pos % 97 < 3) {
          PriceTables tables;
          tables.Refresh(coder);
          for (const Packet& other : PacketsAt(c.data, pos, coder.Reps())) {
            ASSERT_EQ(PacketPrice(coder, tables, coder.State(), coder.Reps(), c.data.data(), pos, other),
                      CodedPrice(coder, c.data, pos, other))
                << c.name << " at " << pos << ": length " << other.length << ", distance " << other.distance;
            ++checked;
          }
        }
        coder.Code(rc, c.data.data(), pos, packet);
        pos += packet.length;
      }
    }
    EXPECT_GT(checked, 200) << c.name;
  }
}

TEST(Parser, PricesItsPathsAsTheirPackets) {
  for (const Case& c : Inputs()) {
    for (const MatchFinderSettings settings : {MatchFinderSettings{32, 16}, MatchFinderSettings{273, 48}}) {
      PacketCoder coder(c.properties);
      Parser parser(c.data, settings);
      std::vector<uint8_t> coded;
      RangeEncoder rc(coded);
      size_t pos = 0;
      int multiple = 0;
      while (!parser.Done()) {
        ASSERT_EQ(parser.Position(), pos);
        const std::span<const Packet> packets = parser.Next(coder);
        ASSERT_FALSE(packets.empty()) << c.name << " at " << pos;
        uint8_t state = coder.State();
        uint32_t reps[4];
        std::copy(coder.Reps(), coder.Reps() + 4, reps);
        uint32_t price = 0;
        size_t at = pos;
        for (const Packet& packet : packets) {
          ASSERT_LE(packet.distance, at) << c.name << " at " << at;
          ASSERT_EQ(packet.distance == 0 ? 1 : CommonLength(c.data, at, packet.distance) >= packet.length ? 1 : 0, 1)
              << c.name << " at " << at << ": no such match";
          price += PacketPrice(coder, parser.Tables(), state, reps, c.data.data(), at, packet);
          Advance(state, reps, packet);
          at += packet.length;
        }
        ASSERT_EQ(parser.LastPrice(), price) << c.name << " at " << pos;
        multiple += packets.size() > 1;
        for (const Packet& packet : packets) {
          coder.Code(rc, c.data.data(), pos, packet);
          pos += packet.length;
        }
      }
      EXPECT_EQ(pos, c.data.size());
      EXPECT_GT(multiple, 10) << c.name;
    }
  }
}

// How the run encoder's parse took each byte: stored as it is, a literal, or part of a copy (a match or a
// repeat); each packet checked to be a true match and coded, stored bytes leaving the coder as it was.
enum class Took : uint8_t { kStored, kLiteral, kCopy };

std::vector<Took> TakenAsTheRunEncoderDoes(const Bytes& data, size_t start, uint32_t startDepth) {
  std::vector<Took> took(start, Took::kStored);
  Parser parser(data, {48, 16}, start, {}, startDepth);
  PacketCoder coder({3, 0, 0});
  std::vector<uint8_t> coded;
  RangeEncoder rc(coded);
  while (!parser.Done()) {
    if (const size_t stored = parser.TakeStored(coder); stored > 0) {
      took.insert(took.end(), stored, Took::kStored);
      EXPECT_EQ(parser.Position(), took.size());
      continue;
    }
    for (const Packet& packet : parser.Next(coder)) {
      const size_t pos = took.size();
      EXPECT_TRUE(packet.distance == 0 || CommonLength(data, pos, packet.distance) >= packet.length)
          << "no such match at " << pos;
      coder.Code(rc, data.data(), pos, packet);
      took.insert(took.end(), packet.length, packet.distance == 0 ? Took::kLiteral : Took::kCopy);
    }
  }
  EXPECT_EQ(took.size(), data.size());
  return took;
}

size_t Count(const std::vector<Took>& took, size_t from, size_t to, Took kind) {
  return static_cast<size_t>(std::count(took.begin() + from, took.begin() + to, kind));
}

TEST(Parser, StoresRandomDataButForItsCopies) {
  // Random data is stored but for the copies, whose edited bytes go as literals (too few for a stored
  // chunk); the text after it is coded. From the start, or with the first block as the reach, filled
  // with a search of one node. Other noise is coded, its copies as copies.
  for (const bool random : {true, false}) {
    const Bytes data = NoiseWithCopies(random);
    for (const size_t start : {size_t{0}, size_t{1} << 16}) {
      const std::string name = std::string(random ? "random" : "noise") + " from " + std::to_string(start);
      const std::vector<Took> took = TakenAsTheRunEncoderDoes(data, start, 1);
      size_t copied = 0;
      for (const CopyIn& copy : kCopies) {
        const size_t edits = copy.to == kCopies[2].to ? copy.length / kEditEvery : 0;
        // The first bytes of a copy of other noise may go as literals before the newest place of their
        // hash is the original's.
        const size_t slack = random ? 0 : 32;
        EXPECT_GE(Count(took, copy.to, copy.to + copy.length, Took::kCopy), copy.length - edits - slack)
            << name << ", " << copy.to;
        copied += copy.length;
      }
      const size_t stored = Count(took, start, kNoiseBytes, Took::kStored);
      if (random) {
        EXPECT_GE(stored, kNoiseBytes - start - copied - 200) << name;
      } else {
        EXPECT_EQ(stored, 0u) << name;
      }
      EXPECT_EQ(Count(took, kNoiseBytes, data.size(), Took::kStored), 0u) << name;
    }
  }
  // Random bytes alone, the last block too short to be judged: all stored but that one.
  const Bytes noise = sample_data::RandomBytes((4 << 16) + 1000, 12);
  const std::vector<Took> took = TakenAsTheRunEncoderDoes(noise, 0, 1);
  EXPECT_EQ(Count(took, 0, noise.size(), Took::kStored), size_t{4} << 16);
}

}  // namespace
