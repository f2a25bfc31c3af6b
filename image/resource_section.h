// Laying out a resource section: the three directory levels (type, name, language) in the order the
// loader searches them, the data entries, the names, then the data, in the order of the resources: the
// last resource's data ends the section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/resource.h"

// The section's bytes for `resources` when the section starts at sectionRva (the data entries hold
// addresses). Names come before numbers at every level, names in ascending order without regard to case,
// numbers ascending; languages ascending.
std::vector<uint8_t> ResourceSectionBytes(const std::vector<Resource>& resources, uint32_t sectionRva);

// Where the section of ResourceSectionBytes holds the data entry of resources[index] (its data's address,
// its size, its code page), from the section's start.
uint32_t ResourceDataEntryOffset(const std::vector<Resource>& resources, size_t index);
