// Numbers as the payload archive and Windows files store them: little-endian, at any byte offset. The
// readers do not check bounds; their callers know the sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline uint16_t Little16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
inline uint32_t Little32(const std::vector<uint8_t>& bytes, size_t at) {
  return Little16(bytes, at) | static_cast<uint32_t>(Little16(bytes, at + 2)) << 16;
}

inline void AppendLittle16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void AppendLittle32(std::vector<uint8_t>& out, uint32_t value) {
  AppendLittle16(out, value);
  AppendLittle16(out, value >> 16);
}

inline void SetLittle16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void SetLittle32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  SetLittle16(bytes, at, value);
  SetLittle16(bytes, at + 2, value >> 16);
}
