// The memory WriteLauncher takes for a payload far larger than its stub, measured by Linux's peak of the
// resident set (/proc), which this process resets before it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "image/launcher_image.h"
#include "image/pe_checksum.h"
#include "image/testing/pe_images.h"

namespace {

using namespace pe_images;

// The payload: so many bytes, one block of noise over and over, never held whole.
class Generated : public std::streambuf {
 public:
  explicit Generated(uint64_t size) : left_(size), block_(1 << 16) {
    for (size_t i = 0; i < block_.size(); ++i) block_[i] = static_cast<char>(i * 2654435761u >> 13);
  }

 protected:
  int_type underflow() override {
    if (left_ == 0) return traits_type::eof();
    const size_t count = static_cast<size_t>(std::min<uint64_t>(left_, block_.size()));
    left_ -= count;
    setg(block_.data(), block_.data(), block_.data() + count);
    return traits_type::to_int_type(block_[0]);
  }

 private:
  uint64_t left_;
  std::vector<char> block_;
};

// The launcher: its headers kept, its checksum summed as it goes by, the rest dropped.
class Checked : public std::streambuf {
 public:
  static constexpr size_t kKept = 1 << 16;

  uint64_t size = 0;
  std::vector<uint8_t> head;
  RunningPeChecksum checksum{kOptional + 64};

 protected:
  std::streamsize xsputn(const char* from, std::streamsize count) override {
    const auto bytes = reinterpret_cast<const uint8_t*>(from);
    const size_t n = static_cast<size_t>(count);
    if (position_ < kKept) {
      const size_t kept = static_cast<size_t>(std::min<uint64_t>(n, kKept - position_));
      head.resize(std::max(head.size(), static_cast<size_t>(position_) + kept));
      std::copy(bytes, bytes + kept, head.begin() + static_cast<ptrdiff_t>(position_));
    }
    // What is written again (the checksum) is not summed again.
    if (position_ == size) {
      checksum.Add({bytes, n});
      size += n;
    }
    position_ += n;
    return count;
  }
  int_type overflow(int_type c) override {
    const char byte = traits_type::to_char_type(c);
    if (!traits_type::eq_int_type(c, traits_type::eof())) xsputn(&byte, 1);
    return traits_type::not_eof(c);
  }
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override {
    position_ = (from == std::ios_base::beg ? 0 : from == std::ios_base::cur ? position_ : size) + offset;
    return pos_type(static_cast<off_type>(position_));
  }
  pos_type seekpos(pos_type at, std::ios_base::openmode which) override {
    return seekoff(off_type(at), std::ios_base::beg, which);
  }

 private:
  uint64_t position_ = 0;
};

uint64_t ProcStatus(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) << 10;
  return 0;
}

TEST(LauncherImageMemory, AGibibytePayloadIsWrittenInBoundedMemory) {
  const Bytes stub = LauncherStub(true);
  const uint64_t payloadSize = 1ull << 30;
  Generated generated(payloadSize);
  std::istream payload(&generated);
  Checked checked;
  std::ostream out(&checked);

  // Writing 5 to clear_refs resets the peak to what is resident now.
  if (!(std::ofstream("/proc/self/clear_refs") << "5").flush()) GTEST_SKIP() << "no resetting the peak resident set";
  const uint64_t resident = ProcStatus("VmRSS");
  const LauncherSize size = WriteLauncher(stub, payload, payloadSize, {}, out);
  const uint64_t growth = ProcStatus("VmHWM") - resident;

  EXPECT_LT(growth, 64u << 20) << "peak resident set grew by " << (growth >> 20) << " MiB";
  RecordProperty("PeakGrowthKiB", std::to_string(growth >> 10));
  EXPECT_EQ(size.file, checked.size);
  EXPECT_GT(size.file, payloadSize);
  EXPECT_EQ(size.mapped, MappedSize(checked.head));
  EXPECT_EQ(Get32(checked.head, kOptional + 64), checked.checksum.Value()) << "the checksum of all it wrote";
}

}  // namespace
