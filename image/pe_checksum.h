// The checksum in an image's optional header, which Windows checks for drivers and signed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The checksum of an image file as the loader computes it (the checksum field itself read as 0).
uint32_t PeChecksum(const std::vector<uint8_t>& bytes, size_t checksumOffset);
