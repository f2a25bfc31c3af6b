// The x86 filter beside liblzma's, on real x86 and x64 code, on data dense in calls, and at the edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/testing/liblzma_oracle.h"
#include "archive/testing/x86_samples.h"
#include "archive/x86_filter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes like liblzma, and decoding gives the input back.
void ExpectLikeLiblzma(const Bytes& plain, const std::string& what) {
  Bytes filtered = plain;
  X86Filter(filtered.data(), filtered.size(), X86FilterDirection::kEncode);
  ASSERT_EQ(filtered, liblzma_oracle::X86Filtered(plain)) << what;
  X86Filter(filtered.data(), filtered.size(), X86FilterDirection::kDecode);
  ASSERT_EQ(filtered, plain) << what;
}

Bytes FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Wine's DLLs, 32-bit and 64-bit, and the Windows programs of this project's own builds where they are
// there: about `budget` bytes of real machine code of each kind.
std::vector<std::filesystem::path> CodeFiles(const std::filesystem::path& folder, uintmax_t budget) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::filesystem::path> chosen;
  uintmax_t total = 0;
  for (const auto& file : files) {
    if (total >= budget) break;
    chosen.push_back(file);
    total += std::filesystem::file_size(file);
  }
  return chosen;
}

TEST(X86FilterBesideLiblzma, WorkedExamples) {
  for (const x86_samples::Example& example : x86_samples::WorkedExamples())
    EXPECT_EQ(liblzma_oracle::X86Filtered(example.plain), example.filtered) << example.what;
}

TEST(X86FilterBesideLiblzma, RealCode) {
  std::vector<std::filesystem::path> files = CodeFiles("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", 12 << 20);
  for (const auto& file : CodeFiles("/usr/lib/x86_64-linux-gnu/wine/i386-windows", 12 << 20)) files.push_back(file);
  for (const char* program : {"build/win32/launcher/kelexe-x86.exe", "build/win32/kelpack/kelpack.exe",
                              "build/win64/launcher/kelexe-x64.exe"}) {
    const std::filesystem::path path = std::filesystem::path(KEL_SOURCE_DIR) / program;
    if (std::filesystem::exists(path)) files.push_back(path);
  }
  ASSERT_FALSE(files.empty()) << "no Windows code on this machine: install the package libwine";
  for (const auto& file : files) ExpectLikeLiblzma(FileBytes(file), file.string());
  ExpectLikeLiblzma(x86_samples::CodeLike(3 << 20, 11), "code-like bytes");
}

TEST(X86FilterBesideLiblzma, DenseCallsAndRandomBytes) {
  std::mt19937 random(5);
  for (const Bytes& plain : x86_samples::CallHeavyBuffers(random, 3000, 40)) ExpectLikeLiblzma(plain, "dense");
  for (const Bytes& plain : x86_samples::CallHeavyBuffers(random, 20, 70000)) ExpectLikeLiblzma(plain, "dense, long");
  Bytes noise(1 << 20);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  ExpectLikeLiblzma(noise, "random bytes");
}

// Every sequence of eight bytes of E8, E9, 00, FF and 12, which covers every history before a candidate
// whose operand ends in the eight, one after the other in one buffer, four bytes 12 between them.
TEST(X86FilterBesideLiblzma, EveryEightBytesOfCallBytes) {
  const uint8_t alphabet[] = {0xE8, 0xE9, 0x00, 0xFF, 0x12};
  Bytes plain;
  for (size_t n = 0; n < 5 * 5 * 5 * 5 * 5 * 5 * 5 * 5; ++n) {
    for (size_t k = 0, rest = n; k < 8; ++k, rest /= 5) plain.push_back(alphabet[rest % 5]);
    plain.insert(plain.end(), 4, 0x12);
  }
  ExpectLikeLiblzma(plain, "every eight bytes");
}

// Buffers of 0 to 10 bytes whose last five bytes take every value of E8, 00, FF and 12 (E9 acts as E8),
// the bytes before them E8: candidates at each position up to the very end, operands cut off by it.
TEST(X86FilterBesideLiblzma, TheLastBytes) {
  const uint8_t alphabet[] = {0xE8, 0x00, 0xFF, 0x12};
  for (size_t size = 0; size <= 10; ++size) {
    const size_t varying = std::min<size_t>(size, 5);
    for (size_t n = 0; n < (size_t{1} << (2 * varying)); ++n) {
      Bytes plain(size, 0xE8);
      for (size_t k = 0, rest = n; k < varying; ++k, rest /= 4) plain[size - 1 - k] = alphabet[rest % 4];
      ExpectLikeLiblzma(plain, "a buffer of " + std::to_string(size) + " bytes");
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
