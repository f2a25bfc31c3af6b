// The LZMA2 encoder held to liblzma's raw decoder: with the filter chain the filter byte names and the
// dictionary the dictionary byte names, everything it writes decodes to exactly its input.
#include "encoder/lzma2_encoder.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/testing/liblzma_oracle.h"
#include "encoder/testing/sample_data.h"
#include "encoder/workers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// liblzma's reading of stored data, with a dictionary of exactly the size the byte names.
std::optional<Bytes> Decoded(const Bytes& stored, size_t size) {
  if (stored.size() < 2 || stored[0] > 1 || stored[1] > 40) return std::nullopt;
  lzma_filter lzma2{LZMA_FILTER_LZMA2, nullptr};
  if (lzma_properties_decode(&lzma2, nullptr, &stored[1], 1) != LZMA_OK) return std::nullopt;
  const lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, lzma2, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes out(size + 1);
  size_t in = 2, written = 0;
  const lzma_ret result = lzma_raw_buffer_decode(stored[0] == 1 ? filters : filters + 1, nullptr, stored.data(), &in,
                                                 stored.size(), out.data(), &written, out.size());
  free(lzma2.options);
  if (result != LZMA_OK || in != stored.size() || written != size) return std::nullopt;
  out.resize(size);
  return out;
}

TEST(EncodeLzma2Data, EveryKindOfDataDecodes) {
  for (const auto& [name, input] : sample_data::StageEdgeSamples()) {
    const Bytes stored = EncodeLzma2Data(input);
    ASSERT_EQ(Decoded(stored, input.size()), input) << name;
  }
}

}  // namespace
