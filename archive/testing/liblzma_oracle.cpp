/*
 * Uses liblzma's raw LZMA2 encoder and decoder, with the x86 filter optional, to produce stored
 * entry data and to judge it. Stored data is a filter byte (0 or 1), a dictionary byte, then the
 * raw stream; DictionarySize and DictionaryByte map between the byte and a size. Disagreement runs
 * DecodeLzma2Data on the same bytes and compares its result, report and output with
 * DecodeStoredData's verdict. X86Filtered obtains the filter's effect by encoding with it and
 * decoding without it.
 */
#include "archive/testing/liblzma_oracle.h"

#include <lzma.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "archive/lzma2_decoder.h"
#include "framework/report_sinks.h"

namespace liblzma_oracle {

namespace {

// Starts from the preset, with the extreme flag if asked, and throws when liblzma rejects it. The
// remaining fields replace the preset's only when set: a nonzero dictionary size, or lc, lp, pb of
// 0 or more.
lzma_options_lzma LzmaOptions(const Options& options) {
  lzma_options_lzma lzma{};
  if (lzma_lzma_preset(&lzma, options.preset | (options.extreme ? LZMA_PRESET_EXTREME : 0)))
    throw std::invalid_argument("no such preset: " + std::to_string(options.preset));
  if (options.dictionarySize) lzma.dict_size = options.dictionarySize;
  if (options.lc >= 0) lzma.lc = static_cast<uint32_t>(options.lc);
  if (options.lp >= 0) lzma.lp = static_cast<uint32_t>(options.lp);
  if (options.pb >= 0) lzma.pb = static_cast<uint32_t>(options.pb);
  return lzma;
}

}  // namespace

// Even bytes give 2 and odd bytes 3 times 2^(byte/2 + 11): byte 0 is 4096, byte 1 is 6144, byte 39
// is 3 << 30. Byte 40 and above stand for UINT32_MAX.
uint32_t DictionarySize(uint8_t dictionaryByte) {
  if (dictionaryByte >= 40) return UINT32_MAX;
  return (2u | (dictionaryByte & 1u)) << (dictionaryByte / 2 + 11);
}

// Linear search for the smallest byte reaching size, so 5000 gives byte 1 (6144) and a size of 0
// gives byte 0. Sizes above byte 39's give 40.
uint8_t DictionaryByte(uint32_t size) {
  uint8_t byte = 0;
  while (byte < 40 && DictionarySize(byte) < size) ++byte;
  return byte;
}

Bytes EncodeRaw(std::span<const uint8_t> input, const Options& options) {
  lzma_options_lzma lzma = LzmaOptions(options);
  // Without x86 the chain starts at its second element, so LZMA2 alone is used.
  const lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Room for the input plus an eighth plus 4096 bytes; if the stream needs more, liblzma returns
  // an error and this throws.
  Bytes out(input.size() + input.size() / 8 + 4096);
  size_t written = 0;
  const lzma_ret result = lzma_raw_buffer_encode(options.x86 ? filters : filters + 1, nullptr, input.data(),
                                                 input.size(), out.data(), &written, out.size());
  if (result != LZMA_OK) throw std::runtime_error("liblzma's raw encoder failed: " + std::to_string(result));
  out.resize(written);
  return out;
}

Bytes StoredData(std::span<const uint8_t> input, const Options& options) {
  // The dictionary byte rounds the encoder's size up to the next size a byte can state, so the
  // header may give more than the encoder used.
  Bytes stored{static_cast<uint8_t>(options.x86 ? 1 : 0), DictionaryByte(LzmaOptions(options).dict_size)};
  const Bytes stream = EncodeRaw(input, options);
  stored.insert(stored.end(), stream.begin(), stream.end());
  return stored;
}

// One encoder runs over all files in order, so later parts may refer back into earlier files. Only
// the first part carries the two header bytes. For an empty list the encoder is set up and ended
// with no parts.
std::vector<Bytes> RunParts(const std::vector<Bytes>& files, const Options& options) {
  if (options.x86) throw std::invalid_argument("runs are never filtered");
  lzma_options_lzma lzma = LzmaOptions(options);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) throw std::runtime_error("liblzma's raw encoder failed");
  std::vector<Bytes> parts;
  Bytes out(1 << 16);
  for (size_t i = 0; i < files.size(); ++i) {
    Bytes part;
    if (i == 0) part = {0, DictionaryByte(lzma.dict_size)};
    stream.next_in = files[i].data();
    stream.avail_in = files[i].size();
    const lzma_action action = i + 1 == files.size() ? LZMA_FINISH : LZMA_SYNC_FLUSH;
    lzma_ret result = LZMA_OK;
    // Each lzma_code call refills the 64 KiB buffer and its output is appended; LZMA_STREAM_END
    // ends the loop both after a sync flush and after the finish.
    while (result == LZMA_OK) {
      stream.next_out = out.data();
      stream.avail_out = out.size();
      result = lzma_code(&stream, action);
      part.insert(part.end(), out.data(), stream.next_out);
    }
    if (result != LZMA_STREAM_END) throw std::runtime_error("liblzma's raw encoder failed: " + std::to_string(result));
    parts.push_back(std::move(part));
  }
  lzma_end(&stream);
  return parts;
}

std::optional<Bytes> DecodeStoredData(std::span<const uint8_t> stored, int32_t decodedSize) {
  // Byte 40 passes this check and stands for UINT32_MAX, which the clamp below keeps from being
  // allocated.
  if (stored.size() < 2 || stored[0] > 1 || stored[1] > 40 || decodedSize < 0) return std::nullopt;
  lzma_options_lzma lzma{};
  // The preset only fills the structure; the raw LZMA2 decoder takes lc, lp and pb from the
  // chunks, so dict_size is the field that matters.
  lzma_lzma_preset(&lzma, 0);
  // A dictionary at least as large as the output never limits a distance, so a smaller one than the
  // byte says decodes the same; liblzma would allocate the whole dictionary.
  const uint32_t size = static_cast<uint32_t>(decodedSize);
  // For example, decodedSize 100 with dictionary byte 16 gives min(1 << 20, max(100, 4096)) =
  // 4096.
  lzma.dict_size = std::min(DictionarySize(stored[1]), std::max<uint32_t>(size, LZMA_DICT_SIZE_MIN));
  const lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, stored[0] == 1 ? filters : filters + 1) != LZMA_OK)
    throw std::runtime_error("liblzma's raw decoder could not be set up");
  // One byte more than decodedSize shows a stream that would give more.
  Bytes out(size_t{size} + 1);
  stream.next_in = stored.data() + 2;
  stream.avail_in = stored.size() - 2;
  stream.next_out = out.data();
  stream.avail_out = out.size();
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK && stream.avail_out > 0) result = lzma_code(&stream, LZMA_FINISH);
  // Acceptance needs the end marker, every stored byte consumed, and exactly decodedSize bytes
  // out.
  const bool accepted = result == LZMA_STREAM_END && stream.avail_in == 0 && stream.total_out == size;
  lzma_end(&stream);
  if (!accepted) return std::nullopt;
  out.resize(size);
  return out;
}

namespace {

// Keeps the decoder's reports out of the other sinks while it is compared.
class QuietSink : public LOG_SINK {
 public:
  // Registers itself on construction; Report keeps only the latest text, so an empty `last` means
  // nothing was reported.
  QuietSink() : LOG_SINK(kReportArchive) { AddLogSink(*this); }
  void Report(const char* text) override { last = text; }
  std::string last;
};

}  // namespace

// Checks in a fixed order: the return value against the verdict the report implies, zeroed output
// on refusal, then agreement with liblzma, then equal bytes.
std::string Disagreement(std::span<const uint8_t> stored, int32_t decodedSize) {
  const std::optional<Bytes> expected = DecodeStoredData(stored, decodedSize);
  const Bytes exact(stored.begin(), stored.end());  // no read beyond the data goes unseen
  // A negative decodedSize gets an empty buffer, while the decoder still receives the negative
  // size.
  Bytes output(decodedSize > 0 ? static_cast<size_t>(decodedSize) : 0);
  QuietSink sink;
  const int32_t result = DecodeLzma2Data(exact.data(), static_cast<int32_t>(exact.size()), output.data(), decodedSize);
  // Acceptance is read from whether the decoder reported anything, not from its return value.
  const bool accepted = sink.last.empty();
  if (accepted && result != decodedSize) return "accepted, but returned " + std::to_string(result);
  if (!accepted && result != 0) return "refused, but returned " + std::to_string(result);
  if (!accepted && output != Bytes(output.size(), 0)) return "refused, but left bytes other than 0";
  if (accepted != expected.has_value())
    return accepted ? "accepted what liblzma refuses" : "refused (" + sink.last + ") what liblzma accepts";
  if (accepted && output != *expected) return "decoded to other bytes than liblzma";
  return {};
}

Bytes X86Filtered(std::span<const uint8_t> input) {
  Options options;
  options.preset = 0;
  options.x86 = true;
  options.dictionarySize = LZMA_DICT_SIZE_MIN;  // the least to set up: many small buffers go through here
  // Filter byte 0 although the stream was encoded with the filter, so decoding leaves the filtered
  // bytes in place.
  Bytes stored{0, DictionaryByte(LzmaOptions(options).dict_size)};
  const Bytes stream = EncodeRaw(input, options);
  stored.insert(stored.end(), stream.begin(), stream.end());
  std::optional<Bytes> filtered = DecodeStoredData(stored, static_cast<int32_t>(input.size()));
  if (!filtered) throw std::runtime_error("liblzma did not read back its own stream");
  return *filtered;
}

}  // namespace liblzma_oracle
