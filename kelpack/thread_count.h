// How many threads pack and extract use: one per processor unless --threads says otherwise.
#pragma once

#include <optional>
#include <string>

constexpr unsigned kMaxThreads = 256;

// One per processor, 1 to kMaxThreads.
unsigned DefaultThreadCount();

// A count of threads in decimal, 1 to kMaxThreads; none otherwise.
std::optional<unsigned> ThreadCount(const std::string& text);
