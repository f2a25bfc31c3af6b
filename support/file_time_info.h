// The file time that an entry's info text carries: two lines "\r\nDWCL=<low>" and "\r\nDWCH=<high>",
// the 32-bit halves of a Windows FILETIME (100 ns intervals since 1601-01-01 UTC) in unsigned decimal.
#pragma once

#include <cstdint>

constexpr char kLowTimeKey[] = "\r\nDWCL=";
constexpr char kHighTimeKey[] = "\r\nDWCH=";

// A key's value as a word: white space skipped, an optional sign, then decimal digits up to the first
// other character, each step modulo 2^32, the sign applied last. An empty text gives 0.
uint32_t InfoWord(const char* text);

// Reads both keys (folding search, values cut to 15 characters) from info (length bytes, 0 for a
// terminated text). False, with both words 0, when both values are empty: the file keeps its time.
bool ReadFileTimeInfo(const char* info, int length, uint32_t* low, uint32_t* high);

// Writes the two lines for a file time into out (size bytes); returns the length written.
int WriteFileTimeInfo(char* out, int size, uint32_t low, uint32_t high);
