// The block decoder: undoes the stages named by a block's flag byte, prefix code, then LZ copy, then
// run-length, into the caller's buffer. Malformed data never reads past the block nor writes past a
// buffer; it ends in a report under code 69 and the result 0, with the caller's buffer untouched.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/memory_block.h"

// The stage buffers of the block decoder, kept from one block to the next by a caller that decodes many:
// a buffer used again costs no page faults, where a fresh one costs one per page it is written.
class BlockStageBuffers {
 public:
  // Buffers of at least `bytes` each, their content as left; false when the heap refuses (then the
  // buffers held before are gone).
  bool Reserve(int32_t bytes);
  unsigned char* first() const { return first_ ? first_->data() : nullptr; }
  unsigned char* second() const { return second_ ? second_->data() : nullptr; }

 private:
  std::unique_ptr<CtMem> first_, second_;
};

// Decodes the block src (srcLength bytes) into dst, which holds at least decodedSize bytes; returns the
// count written, or 0 after an error.
int32_t DecodeBlock(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize);
// The same without a report, for callers on several threads (the report sinks are one list): returns
// CT_OK with the count in *written, or the CompressErrorCode of the malformed data. With `buffers`, the
// stages work in those (one set per thread); without, in buffers of their own for this block.
int32_t DecodeBlockQuietly(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize, int32_t* written,
                           BlockStageBuffers* buffers = nullptr);

// The stages below return 0, or the CompressErrorCode of the malformed data they met; then what they
// wrote is not to be used.

// LZ copy stage, escape E: a byte other than E is a literal; E E is the literal E; E d c copies c bytes
// from d bytes back, overlapping allowed (d = 0: c zero bytes). Writes at most capacity bytes and sets
// *outputLength. Stores whole words, so it may write up to 7 bytes past the output it gives, within
// capacity.
int32_t DecodeLz(uint8_t escape, const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t* outputLength,
                 int32_t capacity);

// Run-length stage, escape R: a byte other than R is a literal; R R is the literal R; R n (n not 0) is n
// more copies of the last literal (0 before the first); R 0 is nothing. Checks the whole input before it
// writes, so an error leaves output untouched; writes nothing past the output it gives (at most
// capacity bytes), whose length goes to *outputLength.
int32_t DecodeRuns(uint8_t escape, const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t capacity,
                   int32_t* outputLength);
