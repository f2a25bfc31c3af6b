// The decompression errors. A stage that meets malformed data stops and returns its code (0: none);
// DecodeBlock turns the first one into a report. Error returns, not exceptions: the launcher then needs
// no unwinder, and the hot loops no landing pads.
#pragma once

#include <cstdint>

enum CompressErrorCode : int32_t {
  CT_OK = 0,
  // Prefix-code stage.
  CT_ERR_CLASS = 21,           // a fourth 0 bit in a class prefix before the last data byte
  CT_ERR_START_BEYOND = 22,    // a symbol would start beyond the coded data (also: header cut short)
  CT_ERR_INDEX_BEYOND = 24,    // the index bits of a symbol run past the coded data
  CT_ERR_OUTPUT_FULL = 25,     // more symbols than the output capacity
  CT_ERR_WIDTH = 26,           // a class width above 8 in the stage header
  CT_ERR_TABLE_POSITION = 27,  // a code selects a table position of 256 or more
  // LZ copy stage.
  CT_ERR_LZ_DISTANCE = 61,     // a copy distance beyond what the stage has output so far
  CT_ERR_LZ_OUTPUT_FULL = 62,  // the output would pass decodedSize + 256 bytes
  CT_ERR_LZ_CUT = 63,          // an escape token cut off by the end of the input
  // Run-length stage.
  CT_ERR_RUNS_OUTPUT_FULL = 71,  // the output would pass decodedSize bytes
  CT_ERR_RUNS_CUT = 72,          // an escape byte in the last position of the input
  // The block itself.
  CT_ERR_PLAIN_OUTPUT_FULL = 81,  // the data to copy unchanged is longer than decodedSize
  CT_ERR_BLOCK_CUT = 82,          // the block is shorter than its flag and escape bytes
  CT_ERR_BAD_SIZE = 83,           // decodedSize is negative, or too large for the intermediate buffers
  CT_ERR_NO_MEMORY = 84,          // an intermediate buffer could not be taken
};
