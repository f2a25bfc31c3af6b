#include "encoder/lzma2_filter_choice.h"

#include "archive/archive_format.h"

namespace {

constexpr uint32_t kPeHeaderOffset = 0x3C;  // in the DOS header, where the PE header starts
constexpr uint16_t kMachineI386 = 0x014C;

// The machine field of a PE file's header; 0 for anything else.
uint16_t PeMachine(std::span<const uint8_t> file) {
  if (file.size() < kPeHeaderOffset + 4 || file[0] != 'M' || file[1] != 'Z') return 0;
  const uint32_t header = ReadLittle32(file.data() + kPeHeaderOffset);
  if (header > file.size() - 6) return 0;
  const uint8_t* pe = file.data() + header;
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return 0;
  return static_cast<uint16_t>(pe[4] | pe[5] << 8);
}

}  // namespace

uint8_t Lzma2FilterFor(std::span<const uint8_t> input) {
  return PeMachine(input) == kMachineI386 ? kLzma2FilterX86 : kLzma2FilterNone;
}
