// The LZMA2 decoder of mode 4 and 5 entries: the filter byte, the dictionary byte and a raw LZMA2 stream,
// decoded straight into the caller's buffer, which is the dictionary: no memory beyond the output and the
// decoder's own state (28 KiB on the stack, most of it the literal coders' probabilities). It accepts
// exactly the data that liblzma's raw decoder accepts with the same filter chain and dictionary size.
// Malformed data never reads past the stored data nor writes past decodedSize bytes; it ends in a report
// under code 69 ("Erreur en décompréssion code %d", as for a block) and the result 0, with the bytes it
// wrote zeroed again, so that the launcher's zero-filled buffer holds zeros.
#pragma once

#include <cstdint>

// Decodes the stored data src (srcLength bytes) into dst, which holds at least decodedSize bytes; returns
// decodedSize, or 0 after an error.
int32_t DecodeLzma2Data(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize);
// The same without a report, for callers on several threads (the report sinks are one list): returns
// CT_OK, or the CompressErrorCode of the malformed data with dst zeroed as above.
int32_t DecodeLzma2Quietly(const uint8_t* src, int32_t srcLength, uint8_t* dst, int32_t decodedSize);
