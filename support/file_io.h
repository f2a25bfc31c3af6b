// kelpack's file system work: whole files in and out, and last-write times as Windows FILETIMEs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A failure with a sentence for the user.
struct KelpackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The path as UTF-8 text, for messages.
std::string PathText(const std::filesystem::path& path);

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Writes data to a temporary file beside path, then renames it over path: a reader never sees a half
// written file, and a failure leaves whatever was at path as it was.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> data);

// 100 ns intervals since 1601-01-01 UTC.
uint64_t LastWriteFiletime(const std::filesystem::path& path);
void SetLastWriteFiletime(const std::filesystem::path& path, uint64_t filetime);
