// The decompression errors. A stage that meets malformed data stops and returns its code (0: none);
// DecodeBlock and DecodeLzma2Data turn the first one into a report; their quiet forms return it. Error returns, not exceptions: the launcher then needs
// no unwinder, and the hot loops no landing pads.
#pragma once

#include <cstdint>

enum CompressErrorCode : int32_t {
  CT_OK = 0,
  CT_STOPPED = 1,  // not malformed data: whoever took the decoded bytes stopped the decoding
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
  // LZMA2 data (modes 4 and 5): its two header bytes and its chunks.
  CT_ERR_LZMA2_HEADER_CUT = 91,          // the data is shorter than its filter and dictionary bytes
  CT_ERR_LZMA2_FILTER = 92,              // a filter byte other than 0 (none) and 1 (x86)
  CT_ERR_LZMA2_DICTIONARY = 93,          // a dictionary byte above 40
  CT_ERR_LZMA2_BAD_SIZE = 94,            // a negative decodedSize
  CT_ERR_LZMA2_CONTROL = 95,             // a chunk's control byte from 0x03 to 0x7F
  CT_ERR_LZMA2_CHUNK_HEADER_CUT = 96,    // a chunk's sizes or properties byte cut off by the end of the data
  CT_ERR_LZMA2_CHUNK_DATA_CUT = 97,      // a chunk's bytes (stored or packed) running past the end of the data
  CT_ERR_LZMA2_NO_DICTIONARY_RESET = 98,  // a first chunk that does not reset the dictionary
  CT_ERR_LZMA2_NO_PROPERTIES = 99,       // an LZMA chunk without properties, first or first after a dictionary reset
  CT_ERR_LZMA2_PROPERTIES = 100,         // a properties byte above 224, or lc + lp above 4
  CT_ERR_LZMA2_OUTPUT_FULL = 101,        // a chunk that would pass decodedSize
  CT_ERR_LZMA2_NO_END = 102,             // the data ends without the end marker
  CT_ERR_LZMA2_END_EARLY = 103,          // the end marker before decodedSize bytes
  CT_ERR_LZMA2_TRAILING = 104,           // bytes after the end marker
  // An LZMA chunk's range code and symbols.
  CT_ERR_LZMA_RANGE_START = 105,       // a range code whose first byte is not 0
  CT_ERR_LZMA_PACKED_CUT = 106,        // the symbols need more bytes than the chunk's packed size
  CT_ERR_LZMA_PACKED_LEFT = 107,       // bytes of the packed size left after the chunk's last symbol
  CT_ERR_LZMA_RANGE_END = 108,         // a range code that does not end at 0, as a writer's flush leaves it
  CT_ERR_LZMA_DISTANCE = 109,          // a distance further back than the dictionary: than the bytes since its
                                       // reset (a repeat with none), or than its size
  CT_ERR_LZMA_END_MARKER = 110,        // an end-of-data marker (the distance 2^32) inside a chunk
  CT_ERR_LZMA_MATCH_PAST_CHUNK = 111,  // a match that runs past the end of its chunk
  // Runs: entries whose data together is one LZMA2 stream.
  CT_ERR_RUN_FILTER = 112,        // a run's filter byte other than 0: runs are never filtered
  CT_ERR_RUN_ENTRY_SHORT = 113,   // an entry's chunks end before its decodedSize, and the run goes on
  CT_ERR_RUN_ENTRY_LONG = 114,    // bytes after the chunks of an entry that the run goes on after
  CT_ERR_RUN_NOT_STARTED = 115,   // an entry that continues a run, with none going on before it
  CT_ERR_RUN_BROKEN = 116,        // an entry of a run whose data before it did not decode
  CT_ERR_RUN_NO_MEMORY = 117,     // the run's window cannot be had
  // A tree's index and its data.
  CT_ERR_TREE_VERSION = 120,    // an index that does not start with the version byte 1
  CT_ERR_TREE_CUT = 121,        // a number, a name or an inline file's data running past the end of the index
  CT_ERR_TREE_NUMBER = 122,     // a number of more than 10 bytes, above 2^64 - 1, or with a needless last byte 0
  CT_ERR_TREE_PARENT = 123,     // a folder number that names no folder before the item
  CT_ERR_TREE_NAME = 124,       // a name that Windows cannot write as it is (see CheckTreeName)
  CT_ERR_TREE_PATH = 125,       // a path of more than kTreePathMaxUnits UTF-16 units
  CT_ERR_TREE_FLAGS = 126,      // a file's flags with a bit no reader knows
  CT_ERR_TREE_TRAILING = 127,   // bytes after the last inline file's data
  CT_ERR_TREE_NO_MEMORY = 128,  // the table of the folders cannot be had
  CT_ERR_TREE_DATA = 129,       // the tree's run not as long as its files (missing, or not right after the index)
  CT_ERR_TREE_ENTRY_DAMAGED = 130,  // an entry of the tree whose header breaks the layout or whose checkword is wrong
};

// The report's text for a decoding that failed with error, in the dialog's code page (1252):
// "Erreur en d\xE9compr\xE9ssion code N". text holds at least kDecodeErrorTextSize bytes.
constexpr int kDecodeErrorTextSize = 64;
void FormatDecodeError(char* text, int32_t error);
// Sends that text under code 69.
void ReportDecodeError(int32_t error);
