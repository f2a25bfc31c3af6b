// The LZMA2 decoder beside liblzma's raw decoder, the reference for what the format accepts: liblzma's
// own streams, the crafted cases, and many streams made and then damaged at random.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/compress_error.h"
#include "archive/lzma2_decoder.h"
#include "archive/testing/liblzma_oracle.h"
#include "archive/testing/lzma2_cases.h"
#include "archive/testing/lzma2_fixtures.h"
#include "archive/testing/lzma_stream_writer.h"
#include "archive/testing/x86_samples.h"
#include "framework/report_sinks.h"
#include "framework/testing/report_recorder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using liblzma_oracle::Options;

Bytes Concatenated(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Wine's x64 kernelbase.dll, the benchmarks' code sample, or code-like bytes where it is missing.
Bytes RealCode(size_t size) {
  // If the file is absent, the stream fails and the read yields no bytes, so the size check falls
  // back to generated code-like bytes.
  std::ifstream in("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernelbase.dll", std::ios::binary);
  Bytes code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (code.size() < size) return x86_samples::CodeLike(size, 1);
  code.resize(size);
  return code;
}

// The output is one byte longer than the input and filled with 0xEE, so the last check catches any
// write past decodedSize; the recorder catches any report a successful decoding must not make.
void ExpectDecodes(const Bytes& input, const Options& options, const std::string& what) {
  const Bytes stored = liblzma_oracle::StoredData(input, options);
  Bytes output(input.size() + 1, 0xEE);
  ReportRecorder recorder(kReportArchive);
  EXPECT_EQ(DecodeLzma2Data(stored.data(), static_cast<int32_t>(stored.size()), output.data(),
                            static_cast<int32_t>(input.size())),
            static_cast<int32_t>(input.size()))
      << what;
  EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin())) << what;
  EXPECT_EQ(output.back(), 0xEE) << what;
  EXPECT_TRUE(recorder.reports.empty()) << what;
}

// Holds liblzma to the same table the decoder is tested against: it must accept exactly the cases
// marked CT_OK and produce their expected output.
TEST(Lzma2DecoderBesideLiblzma, CraftedCases) {
  for (const lzma2_cases::Case& c : lzma2_cases::Cases()) {
    const std::optional<Bytes> decoded = liblzma_oracle::DecodeStoredData(c.stored, c.decodedSize);
    EXPECT_EQ(decoded.has_value(), c.error == CT_OK) << c.what;
    if (decoded && c.error == CT_OK) {
      EXPECT_TRUE(*decoded == c.output) << c.what;
    }
  }
}

TEST(Lzma2DecoderBesideLiblzma, EveryPreset) {
  // Text, code, random bytes and zeros, 410000 bytes in all, so every preset meets LZMA chunks,
  // stored chunks and long runs.
  const Bytes input = Concatenated({lzma2_fixtures::EnglishLike(150000, 4), RealCode(150000),
                                    lzma2_fixtures::RandomBytes(70000, 5), Bytes(40000, 0)});
  for (uint32_t preset = 0; preset <= 9; ++preset) {
    for (bool extreme : {false, true}) {
      // Extreme mode is tried only at presets 0 and 9, which gives twelve encodings in all.
      if (extreme && preset != 9 && preset != 0) continue;
      Options options;
      options.preset = preset;
      options.extreme = extreme;
      ExpectDecodes(input, options, "preset " + std::to_string(preset) + (extreme ? "e" : ""));
    }
  }
}

TEST(Lzma2DecoderBesideLiblzma, FiltersPropertiesAndDictionaries) {
  const Bytes code = RealCode(600000);
  const Bytes text = lzma2_fixtures::EnglishLike(200000, 6);
  for (bool x86 : {false, true}) {
    Options options;
    options.x86 = x86;
    ExpectDecodes(code, options, x86 ? "code, x86 filter" : "code");
  }
  // Each triple keeps lc + lp at 4 or less, the LZMA2 limit; the extremes 4/0/4 and 0/4/0 sit at
  // that limit.
  const int properties[][3] = {{0, 0, 0}, {4, 0, 4}, {0, 4, 0}, {1, 3, 2}, {2, 2, 1}, {3, 1, 3}, {0, 2, 4}};
  for (const auto& [lc, lp, pb] : properties) {
    Options options;
    options.preset = 4;
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    const std::string what = "lc " + std::to_string(lc) + " lp " + std::to_string(lp) + " pb " + std::to_string(pb);
    ExpectDecodes(code, options, "code, " + what);
    ExpectDecodes(text, options, "text, " + what);
  }
  // The sizes include two that are not powers of two, 6144 and one past 1 MiB, so the dictionary
  // byte's odd sizes are covered too.
  for (uint32_t size : {4096u, 6144u, 65536u, (1u << 20) + 1}) {
    Options options;
    options.dictionarySize = size;
    ExpectDecodes(code, options, "a dictionary of " + std::to_string(size));
  }
}

TEST(Lzma2DecoderBesideLiblzma, SizesAndChunkKinds) {
  const struct {
    const char* what;
    Bytes input;
  } inputs[] = {
      {"no bytes", {}},
      {"one byte", {0x42}},
      {"incompressible: stored chunks", lzma2_fixtures::RandomBytes(200000, 7)},
      {"text, incompressible, text: LZMA chunks around stored ones",
       Concatenated({lzma2_fixtures::EnglishLike(5000, 8), lzma2_fixtures::RandomBytes(140000, 9),
                     lzma2_fixtures::EnglishLike(30000, 10)})},
      {"5 MiB: chunks of 2 MiB, and more for the packed size",
       Concatenated({RealCode(1 << 20), lzma2_fixtures::EnglishLike(2 << 20, 11), Bytes(2 << 20, 0)})},
  };
  // Each input is encoded once plain and once through the x86 filter, so empty and one-byte inputs
  // also pass through the filter path.
  for (const auto& [what, input] : inputs)
    for (bool x86 : {false, true}) {
      Options options;
      options.x86 = x86;
      ExpectDecodes(input, options, std::string(what) + (x86 ? ", x86 filter" : ""));
    }
}

// Streams made by liblzma and by the symbol writer, each damaged in one to three places: the decoder and
// liblzma accept the same ones, and decode them to the same bytes.
class DamagedStreams {
 public:
  // A fixed seed makes every generated and damaged stream the same on each run.
  explicit DamagedStreams(uint32_t seed) : random_(seed) {}

  Bytes LiblzmaStream(int32_t* decodedSize) {
    // Each piece's size and seed come from the generator, so the three pieces picked below
    // (possibly the same one twice) vary from stream to stream.
    const Bytes pieces[] = {lzma2_fixtures::EnglishLike(Below(3000), Next()), x86_samples::CodeLike(Below(3000), Next()),
                            lzma2_fixtures::RandomBytes(Below(300), Next()), Bytes(Below(500), 0)};
    Bytes input;
    for (int k = 0; k < 3; ++k) {
      const Bytes& piece = pieces[Below(4)];
      input.insert(input.end(), piece.begin(), piece.end());
    }
    Options options;
    options.preset = Below(10);
    options.x86 = Below(2);
    options.dictionarySize = Below(2) ? 4096 : 65536;  // a preset's own would take long to set up
    if (Below(2)) {
      options.lc = static_cast<int>(Below(5));
      // lp is drawn below 5 - lc, so lc + lp never exceeds 4; for example, lc 4 leaves only lp 0.
      options.lp = static_cast<int>(Below(5 - static_cast<uint32_t>(options.lc)));
      options.pb = static_cast<int>(Below(5));
    }
    *decodedSize = static_cast<int32_t>(input.size());
    return liblzma_oracle::StoredData(input, options);
  }

  Bytes WrittenStream(int32_t* decodedSize) {
    lzma_writer::Lzma2Writer writer;
    const uint32_t chunks = 1 + Below(4);
    for (uint32_t c = 0; c < chunks; ++c) {
      if (Below(4) == 0) {
        // A quarter of the chunks are stored ones; the first chunk always resets the dictionary,
        // and later ones do so in one case of three.
        writer.Uncompressed(lzma2_fixtures::RandomBytes(1 + Below(40), Next()), c == 0 || Below(3) == 0);
        continue;
      }
      // The first LZMA chunk uses reset 3 so the stream starts with full state; later chunks draw
      // any reset level from 0 to 3.
      const int reset = c == 0 ? 3 : static_cast<int>(Below(4));
      lzma_writer::Properties properties;
      properties.lc = Below(5);
      properties.lp = Below(5 - properties.lc);
      properties.pb = Below(5);
      writer.Lzma(reset, Symbols(writer.output().size()), properties);
    }
    writer.End();
    *decodedSize = static_cast<int32_t>(writer.output().size());
    // The header is drawn at random as well: filter byte 0 or 1, and a dictionary byte from 0 to
    // 40.
    return writer.StoredData(static_cast<uint8_t>(Below(2)), static_cast<uint8_t>(Below(41)));
  }

  // Applies one to three damages; each is a bit flip, a new or extreme byte, a byte removed or
  // inserted, a cut at a random point, a decodedSize shifted by -2 to +2, or a different
  // dictionary byte.
  void Damage(Bytes& stored, int32_t* decodedSize) {
    const uint32_t count = 1 + Below(3);
    for (uint32_t n = 0; n < count && !stored.empty(); ++n) {
      const size_t at = Below(static_cast<uint32_t>(stored.size()));
      switch (Below(8)) {
        case 0: stored[at] ^= static_cast<uint8_t>(1u << Below(8)); break;
        case 1: stored[at] = static_cast<uint8_t>(Next()); break;
        case 2: stored[at] = Below(2) ? 0x00 : 0xFF; break;
        case 3: stored.erase(stored.begin() + static_cast<ptrdiff_t>(at)); break;
        case 4: stored.insert(stored.begin() + static_cast<ptrdiff_t>(at), static_cast<uint8_t>(Next())); break;
        case 5: stored.resize(at); break;
        case 6: *decodedSize += static_cast<int32_t>(Below(5)) - 2; break;
        default: stored[1] = static_cast<uint8_t>(Below(41)); break;  // another dictionary
      }
    }
  }

  // A zero bound gives 0 rather than dividing by zero.
  uint32_t Below(uint32_t bound) { return bound ? static_cast<uint32_t>(random_() % bound) : 0; }
  uint32_t Next() { return static_cast<uint32_t>(random_()); }

 private:
  // Symbols of every kind, some at distances beyond the output so far.
  std::vector<lzma_writer::Symbol> Symbols(size_t outputSoFar) {
    std::vector<lzma_writer::Symbol> symbols;
    const uint32_t count = 1 + Below(60);
    size_t output = outputSoFar;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t kind = Below(10);
      // A literal is forced while nothing has been output, since no match could refer back; three
      // literals in four are 'a' to 'd', so later matches and reps find repeats.
      if (kind < 5 || output == 0) {
        symbols.push_back(lzma_writer::Literal(static_cast<uint8_t>(Below(4) ? 'a' + Below(4) : Next())));
        ++output;
      } else if (kind < 7) {
        // Most lengths fall between 2 and 17; one in four reaches up to 273, the longest LZMA
        // match.
        const uint32_t length = 2 + (Below(4) ? Below(16) : Below(272));
        // The distance normally lies between 1 and the output so far; one time in twenty it may
        // reach up to three bytes beyond, which a decoder must refuse.
        symbols.push_back(lzma_writer::Match(1 + Below(static_cast<uint32_t>(output) + (Below(20) ? 0 : 3)), length));
        output += length;
      } else if (kind < 9) {
        const uint32_t length = 2 + Below(20);
        symbols.push_back(lzma_writer::Rep(Below(4), length));
        output += length;
      } else {
        // One symbol in fifty of this kind is an end marker placed mid-chunk; output is counted as
        // one byte either way.
        symbols.push_back(Below(50) ? lzma_writer::ShortRep() : lzma_writer::EndMarker());
        ++output;
      }
    }
    return symbols;
  }

  std::mt19937 random_;
};

TEST(Lzma2DecoderBesideLiblzma, DamagedStreamsAreReadAlike) {
  // A few hundred streams, each damaged in many ways: setting up liblzma's encoder is the dear part.
  DamagedStreams streams(2024);
  struct Stream {
    Bytes stored;
    int32_t decodedSize;
  };
  // Even slots hold written streams and odd slots hold liblzma's, each built once, since building
  // them is the costly part.
  std::vector<Stream> pool(400);
  for (size_t n = 0; n < pool.size(); ++n)
    pool[n].stored = n % 2 ? streams.LiblzmaStream(&pool[n].decodedSize) : streams.WrittenStream(&pool[n].decodedSize);
  int accepted = 0;
  // The first 400 passes check each stream intact; the remaining passes damage each stream about
  // 149 more times in different ways.
  for (int n = 0; n < 60000; ++n) {
    const Stream& stream = pool[static_cast<size_t>(n) % pool.size()];
    Bytes stored = stream.stored;
    int32_t decodedSize = stream.decodedSize;
    const bool intact = n < static_cast<int>(pool.size());
    if (!intact) streams.Damage(stored, &decodedSize);
    // An empty string means the decoder and liblzma agreed on acceptance and on the bytes
    // produced.
    const std::string disagreement = liblzma_oracle::Disagreement(stored, decodedSize);
    ASSERT_EQ(disagreement, "") << "stream " << n % pool.size() << (intact ? ", intact" : ", damaged");
    accepted += liblzma_oracle::DecodeStoredData(stored, decodedSize).has_value();
  }
  // The floor ensures the comparison covers enough accepted streams, so the test does not pass
  // merely because both sides reject nearly everything.
  EXPECT_GT(accepted, 3500) << "too few streams decode for the comparison to mean much";
}

}  // namespace
