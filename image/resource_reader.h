// Reading an executable's resource tree: type, name and language directories, every offset checked.
#pragma once

#include <vector>

#include "image/pe_image.h"
#include "image/resource.h"

// Every resource of the image, in the order of its resource directory.
std::vector<Resource> ReadResources(const PeImage& image);
