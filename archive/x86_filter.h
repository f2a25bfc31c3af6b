// The x86 branch-call-jump filter: the relative addresses of x86 CALL (E8) and JMP (E9) instructions made
// absolute before compression, where the same targets then repeat, and made relative again after it.
// Exactly the conversion of the xz format's x86 filter with start offset 0, over a whole buffer at once
// (the last four bytes, which no instruction can start and end in, are left as they are).
#pragma once

#include <cstddef>
#include <cstdint>

enum class X86FilterDirection { kEncode, kDecode };

void X86Filter(uint8_t* data, size_t size, X86FilterDirection direction);
