// What a launcher shows and speaks, in words: its title and its language, as pack, list and verify
// state them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/launcher_image.h"

// The title a launcher without one of its own shows, made from the stamp in its program as the launcher
// makes it (UTF-8); empty when its bytes hold no stamp.
std::string StampTitle(std::span<const uint8_t> executable);

// "title: ..." and "language: ..." for a launcher, with these resources or without; stampTitle: what
// StampTitle found in it, for one without a title.
std::vector<std::string> LauncherChoicesLines(const LauncherChoices& choices, const std::string& stampTitle);
