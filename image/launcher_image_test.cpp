/*
 * Checks the launcher builders against each other and against what they must refuse.
 * MakeLauncher's in-memory result is the reference that WriteLauncher's streamed output and
 * LauncherSizeOf's prediction must match byte for byte and size for size. WriteTailLauncher,
 * LayOutTail and TailLauncherSizeOf are checked for where a payload after the image lies, how it
 * is cut into volumes of whole blocks and which digests bind it. Source and Sink are stream
 * buffers that end, fail to read, fill up, refuse to seek or fail to flush, so each error message
 * can be matched. The remaining cases read resources back with Find to see which the publisher's
 * changes replace, which stay and what a stub declares it can do.
 */
#include "image/launcher_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "image/pe_checksum.h"
#include "image/pe_layout.h"
#include "image/resource_reader.h"
#include "image/resource_rewrite.h"
#include "image/split_image.h"
#include "image/testing/pe_images.h"
#include "image/version_resource.h"
#include "support/file_io.h"
#include "support/little_endian.h"
#include "support/sha256.h"

namespace {

using namespace pe_images;

// Resource type 24 is RT_MANIFEST in the Windows resource numbering; the manifest cases look the
// stub's manifest up by it.
constexpr uint16_t kManifestType = 24;

// Every resource of `image` whose type is the given number, in the order ReadResources lists them;
// names and languages are not filtered, so two languages of one resource both count.
std::vector<Resource> Find(const Bytes& image, uint16_t type) {
  std::vector<Resource> found;
  for (const Resource& r : ReadResources(ParsePeImage(image)))
    if (r.type == ResourceId::Number(type)) found.push_back(r);
  return found;
}

// Bytes as a std::string of the same length with embedded zeros kept, so comparing launchers or
// resource data stays a plain string comparison.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(LauncherImage, MakeLauncherRefusesWhatIsNoStub) {
  // A PE image with an empty resource section has no AUTO_IST dialog, so MakeLauncher must refuse
  // it whatever the payload.
  const Bytes plain = WithResources(ParsePeImage(MinimalImage(false)), {});
  EXPECT_THROW(MakeLauncher(plain, {1, 2, 3}), KelpackError) << "no AUTO_IST dialog";

  const Bytes stub = LauncherStub(false);
  const Bytes launcher = MakeLauncher(stub, {'p', 'a', 'y'});
  EXPECT_EQ(LauncherPayload(launcher), (Bytes{'p', 'a', 'y'}));
  // The bare stub has no EXE_DATA 1, which LauncherPayload reports as none rather than as an
  // error.
  EXPECT_FALSE(LauncherPayload(stub).has_value());
  // The made launcher fed back as a stub is refused, so a launcher never ends up with two
  // payloads.
  EXPECT_THROW(MakeLauncher(launcher, {4}), KelpackError) << "a stub that carries a payload already";
}

TEST(LauncherImage, ALauncherWeighsItsStubAndItsPayload) {
  // A stub with a resource section the size of the launcher's (its picture and icons).
  const std::vector<Resource> picture = {{ResourceId::Number(2), ResourceId::Name("KEL_L"), 0x040C, 0, Bytes(36000, 2)}};
  // The 36000-byte resource makes the stub's resource section large, so a launcher that copied the
  // resources twice would break the 8192-byte margin checked below.
  for (bool is64 : {false, true}) {
    const Bytes stub = LauncherStub(is64, picture);
    const Bytes payload(1024, 3);
    const Bytes launcher = MakeLauncher(stub, payload);
    // Stub plus 8192 bytes leaves room for the 1024-byte payload and any alignment, but not for a
    // second copy of the 36000 bytes of resources.
    EXPECT_LE(launcher.size(), stub.size() + 8192) << "a 1 KiB payload, and not a second copy of the resources";
    EXPECT_EQ(LauncherPayload(launcher), payload);
  }
}

// Everything a publisher can change, each in a few bytes.
LauncherResources PublishersChanges() {
  // An icon file parsed by ReadIconFile, so the icon change goes through the same reader a
  // publisher's file would.
  const Bytes ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 3, 0, 0, 0, 22, 0, 0, 0, 0xA, 0xB, 0xC};
  // Aggregate order of LauncherResources: icon, version, requireAdministrator, launchOptions; the
  // remaining fields are set by name below.
  LauncherResources changes{ReadIconFile(ico), VersionResource({}), true, kLaunchWait};
  changes.title = u"Kélvin";
  changes.language = 0x0407;
  // The texts' key is the same language identifier as `language`, so one KEL_TEXTS resource is
  // written in that language.
  changes.texts = {{0x0407, Bytes{'t', 0, 0, 0}}};
  return changes;
}

TEST(LauncherImage, WrittenInPiecesALauncherIsTheOneMadeWhole) {
  const LauncherResources publishers = PublishersChanges();
  // 3 MiB plus 7 bytes of an index-derived pattern, so the largest case ends on no power-of-two
  // boundary and no two regions look alike.
  Bytes noise(3 * (1 << 20) + 7);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  int run = 0;
  // Each machine type meets both the publisher's changes and none, at an empty payload, one byte
  // and sizes on both sides of 0x200 and 0x400, so any rounding of the payload's size is met at
  // its edges.
  for (const bool is64 : {false, true})
    for (const LauncherResources* changes : {&publishers, static_cast<const LauncherResources*>(nullptr)})
      for (const size_t size : {0, 1, 0x1FF, 0x200, 0x201, 0x3FF, 0x401, 3 * (1 << 20) + 7}) {
        const std::string what = std::string(is64 ? "x64" : "x86") + (changes ? ", the publisher's changes, " : ", ") +
                                 std::to_string(size) + " bytes";
        const Bytes stub = LauncherStub(is64);
        const Bytes payload(noise.begin(), noise.begin() + static_cast<ptrdiff_t>(size));
        // The launcher made whole in memory is what WriteLauncher's streamed output must equal
        // byte for byte.
        const Bytes made = MakeLauncher(stub, payload, changes ? *changes : LauncherResources{});
        ASSERT_EQ(LauncherPayload(made), payload) << what;

        // The payload read from where its stream stands, and no further; the launcher written from where
        // its output stands.
        std::istringstream in("skip" + Text(payload) + "rest");
        // Four bytes before the payload and four after it show that WriteLauncher reads from the
        // stream's current position and stops after exactly `size` bytes, leaving "rest" unread.
        in.ignore(4);
        std::ostringstream out;
        // Every other run writes a prefix first, so the checksum, written last over headers
        // already written, must land at its offset from where `out` stood, not from the stream's
        // beginning.
        const std::string before = ++run % 2 ? "before" : "";
        out << before;
        const LauncherSize written = WriteLauncher(stub, in, size, changes ? *changes : LauncherResources{}, out);
        EXPECT_TRUE(out.str() == before + Text(made)) << what;  // no diff of megabytes
        // After the call the output must stand at the launcher's end, not where the checksum was
        // last written.
        EXPECT_EQ(out.tellp(), std::streampos(before.size() + made.size())) << what << ": left at its end";
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "rest") << what;
        EXPECT_EQ(written.file, made.size()) << what;
        EXPECT_EQ(written.mapped, MappedSize(made)) << what;
        // LauncherSizeOf must predict the same file and mapped sizes without reading any payload.
        const LauncherSize planned = LauncherSizeOf(stub, size, changes ? *changes : LauncherResources{});
        EXPECT_EQ(planned.file, written.file) << what;
        EXPECT_EQ(planned.mapped, written.mapped) << what;
      }
}

// The SHA-256 of each kTailBlock bytes of `bytes`.
Bytes DigestsOf(const std::string& bytes) {
  Bytes digests;
  // One digest per started block: an empty string gives none, and a short last block is hashed at
  // its own length, so kTailBlock + 3 bytes give two digests, the second over 3 bytes.
  for (size_t from = 0; from < bytes.size(); from += kTailBlock) {
    Sha256 sha;
    sha.Add(reinterpret_cast<const uint8_t*>(bytes.data()) + from, std::min<size_t>(kTailBlock, bytes.size() - from));
    digests.resize(digests.size() + kTailDigestSize);
    // Each digest is appended after the previous ones, so the digests follow the blocks' order.
    sha.Finish(digests.data() + digests.size() - kTailDigestSize);
  }
  return digests;
}

// Concatenation of byte vectors, used below to append a surplus digest to a tail's digests.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The payload in one volume, its digests summed.
PayloadTail OneVolume(const Bytes& stub, const std::string& payload, const LauncherResources& changes = {}) {
  // With kLargestTailLauncher as the volume size, the small payloads used here stay in the
  // launcher's own file, as the one-volume assertions below require.
  PayloadTail tail = LayOutTail(stub, payload.size(), kLargestTailLauncher, u"Setup", changes);
  // LayOutTail leaves the digests empty; they are filled from the very bytes later written.
  tail.digests = DigestsOf(payload);
  return tail;
}

// With its payload after the image, a launcher is its image (the stub's resources, the publisher's, and
// KEL_TAIL in place of EXE_DATA), then the payload as it stands, the whole file under the checksum; the
// resource says where the payload starts and holds the digest of each of its blocks.
TEST(LauncherImage, APayloadAfterTheImageIsBoundToItByItsDigests) {
  const LauncherResources publishers = PublishersChanges();
  // One byte, exactly one block and one block plus 3 bytes give tails of one, one and two digests,
  // the last over a short block.
  for (const bool is64 : {false, true})
    for (const size_t size : {size_t{1}, size_t{kTailBlock}, size_t{kTailBlock} + 3}) {
      const std::string what = std::string(is64 ? "x64" : "x86") + ", " + std::to_string(size) + " bytes";
      const Bytes stub = LauncherStub(is64);
      std::string payload(size, '\0');
      for (size_t i = 0; i < size; ++i) payload[i] = static_cast<char>((i * 2654435761u) >> 13);
      std::istringstream in("skip" + payload + "rest");
      in.ignore(4);
      std::ostringstream out;
      // The layout uses the same changes as the write, since the image's size, and so `start`,
      // depends on the resources the image holds.
      const PayloadTail laidOut = OneVolume(stub, payload, publishers);
      const LauncherSize written = WriteTailLauncher(stub, in, laidOut, publishers, out);
      const std::string file = out.str();
      const Bytes launcher(file.begin(), file.end());
      EXPECT_EQ(written.file, launcher.size()) << what;
      EXPECT_EQ(written.mapped, MappedSize(launcher)) << what;
      EXPECT_EQ(TailLauncherSizeOf(stub, laidOut, publishers).file, written.file) << what;
      // The image holds no EXE_DATA 1: the payload lies only after the image.
      EXPECT_EQ(LauncherPayload(launcher), std::nullopt) << what << ": nothing in the image";
      EXPECT_EQ(LauncherChoicesOf(launcher).title, publishers.title) << what;

      const std::optional<PayloadTail> tail = LauncherTail(launcher);
      ASSERT_TRUE(tail) << what;
      ASSERT_EQ(tail->volumes.size(), 1u) << what;
      EXPECT_EQ(tail->volumes[0].size, size) << what;
      EXPECT_EQ(tail->start, laidOut.start) << what;
      // The payload ends the file, its only volume running from `start` to the last byte.
      EXPECT_EQ(tail->start + size, launcher.size()) << what;
      EXPECT_TRUE(file.compare(tail->start, size, payload) == 0) << what;
      EXPECT_EQ(tail->digests, DigestsOf(payload)) << what;
      // The checksum stored in the headers equals PeChecksum over the whole file, payload after
      // the image included.
      EXPECT_EQ(Little32(launcher, pe::ReadLayout(launcher).checksumOffset),
                PeChecksum(launcher, pe::ReadLayout(launcher).checksumOffset))
          << what;
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "rest") << what;
    }
  // A stub of a launcher of this kind gives a launcher of its own payload only.
  std::istringstream first("abc");
  std::ostringstream made;
  WriteTailLauncher(LauncherStub(true), first, OneVolume(LauncherStub(true), "abc"), {}, made);
  const std::string file = made.str();
  // Cutting the 3 payload bytes off leaves the image, which already carries a KEL_TAIL, to be used
  // as a stub.
  const Bytes image(file.begin(), file.end() - 3);
  std::istringstream second("defgh");
  std::ostringstream remade;
  // A 5-byte payload in place of a 3-byte one gives a file exactly 2 bytes longer: the old
  // KEL_TAIL is replaced by one of the same shape (one volume, one digest), not kept beside it.
  EXPECT_EQ(WriteTailLauncher(image, second, OneVolume(image, "defgh"), {}, remade).file, file.size() + 2);
  const std::string refile = remade.str();
  const Bytes relauncher(refile.begin(), refile.end());
  EXPECT_EQ(LauncherTail(relauncher)->volumes[0].size, 5u);
  EXPECT_EQ(Find(relauncher, 10).size(), Find(image, 10).size()) << "one KEL_TAIL";
  // A tail of one empty, unnamed volume holds no payload and is refused.
  PayloadTail empty;
  empty.volumes = {{0, u""}};
  EXPECT_THROW(WriteTailLauncher(LauncherStub(true), second, empty, {}, remade), KelpackError) << "no payload";
  std::istringstream third("defgh");
  PayloadTail tooMany = OneVolume(LauncherStub(true), "defgh");
  // Two digests for a payload of one block: the digest count must match the blocks.
  tooMany.digests = tooMany.digests + DigestsOf("abc");
  EXPECT_THROW(WriteTailLauncher(LauncherStub(true), third, tooMany, {}, remade), KelpackError) << "a digest too many";
}

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kGiB = 1 << 30;

// A payload too large for one file is cut into the launcher's file and volumes beside it, none larger than
// asked, each but the last whole blocks; the image's size, which grows with every volume KEL_TAIL names,
// is the one the layout settled on.
TEST(LauncherImage, APayloadAfterTheImageIsCutIntoVolumesOfWholeBlocks) {
  const Bytes stub = LauncherStub(true);
  const LauncherResources publishers = PublishersChanges();
  // k4 is one block; the cases below make it 4 MiB, since 20 MiB splits into five of them.
  constexpr uint64_t k4 = kTailBlock;
  const uint64_t fitting = 20 * kMiB;
  // The image's start for a one-volume layout with these changes; `image + fitting` is then a
  // volume size that holds the image and the 20 MiB payload to the byte. More volumes grow the
  // image, so this value holds only while one volume suffices.
  const uint64_t image = LayOutTail(stub, fitting, kLargestTailLauncher, u"Dravix-Setup", publishers).start;
  // Each case gives the payload, the volume size, the expected sizes of the first volumes and
  // their count. In 8 MiB volumes the image leaves the launcher's file room for one 4 MiB block
  // only, while later volumes take two, so 20 MiB becomes 4 + 8 + 8 MiB in three volumes.
  const struct {
    const char* what;
    uint64_t payload;
    uint64_t volumeSize;
    // An empty list checks only the count. With kLargestTailLauncher the first volume holds one
    // block less than the limit, the image taking room in that file; later volumes reach the whole
    // volume size, 16 GiB included, since only the launcher's own file is bound by
    // kLargestTailLauncher.
    std::vector<uint64_t> sizes;  // none: only counted
    // In 5 MiB volumes only one 4 MiB block fits each, the first included, so 10 GiB gives 10240 /
    // 4 = 2560 volumes.
    size_t count;
  } cases[] = {
      {"a byte", 1, 5 * kMiB, {1}, 1},
      {"a payload that fills the launcher to the byte", fitting, image + fitting, {fitting}, 1},
      {"one byte more", fitting + 1, image + fitting, {}, 2},
      {"8 MiB volumes", 20 * kMiB, 8 * kMiB, {k4, 2 * k4, 2 * k4}, 3},
      {"a last volume of a byte", 20 * kMiB + 1, 8 * kMiB, {k4, 2 * k4, 2 * k4, 1}, 4},
      {"volumes of no whole number of blocks", 20 * kMiB + 3, 9 * kMiB + 5, {2 * k4, 2 * k4, k4 + 3}, 3},
      {"the largest launcher Windows starts", 10 * kGiB, kLargestTailLauncher,
       {kLargestTailLauncher - k4, kLargestTailLauncher, 10 * kGiB - 2 * kLargestTailLauncher + k4}, 3},
      {"volumes larger than a launcher can be", 20 * kGiB, 16 * kGiB,
       {kLargestTailLauncher - k4, 16 * kGiB, 20 * kGiB - 16 * kGiB - kLargestTailLauncher + k4}, 3},
      {"thousands of volumes", 10 * kGiB, 5 * kMiB, {}, 2560},
      {"volumes as large as 64 bits count", 10 * kGiB, UINT64_MAX,
       {kLargestTailLauncher - k4, 10 * kGiB - kLargestTailLauncher + k4}, 2},
  };
  for (const auto& c : cases) {
    const PayloadTail tail = LayOutTail(stub, c.payload, c.volumeSize, u"Dravix-Setup", publishers);
    ASSERT_EQ(tail.volumes.size(), c.count) << c.what;
    for (size_t k = 0; k < c.sizes.size(); ++k)
      EXPECT_EQ(tail.volumes[k].size, c.sizes[k]) << c.what << ", volume " << k;
    // The volumes' sizes sum to the payload's size.
    EXPECT_EQ(tail.Size(), c.payload) << c.what;
    EXPECT_EQ(tail.blockSize, kTailBlock) << c.what;
    EXPECT_TRUE(tail.digests.empty()) << c.what << ": the caller's to fill";
    const LauncherSize launcher = TailLauncherSizeOf(stub, tail, publishers);
    // The file size predicted for the launcher is `start` plus the first volume, so the image size
    // LayOutTail settled on is the one written.
    EXPECT_EQ(launcher.file, tail.start + tail.volumes[0].size) << c.what << ": the image the layout settled on";
    // The launcher's file keeps within both the asked volume size and kLargestTailLauncher,
    // whichever is smaller.
    EXPECT_LE(launcher.file, std::min(c.volumeSize, kLargestTailLauncher)) << c.what;
    for (size_t k = 0; k < c.count; ++k) {
      EXPECT_LE(tail.volumes[k].size, c.volumeSize) << c.what << ", volume " << k;
      // Only the last volume may end inside a block.
      EXPECT_TRUE(k + 1 == c.count || tail.volumes[k].size % kTailBlock == 0) << c.what << ", volume " << k;
      const std::string number = std::to_string(k + 1);
      // Volume k, counted from 0, is named <stem>-<k+1>.kel, while the first, the launcher's own
      // file, has an empty name.
      const std::u16string name = u"Dravix-Setup-" + std::u16string(number.begin(), number.end()) + u".kel";
      EXPECT_EQ(tail.volumes[k].name, k == 0 ? u"" : name) << c.what;
    }
  }
  // 2560 volume names and digests make the image more than 100000 bytes larger than with one
  // volume, so the layout must count its own KEL_TAIL's size.
  EXPECT_GT(LayOutTail(stub, 10 * kGiB, 5 * kMiB, u"Dravix-Setup", publishers).start, image + 100000)
      << "thousands of names and digests in the image";

  // Too small to hold the image and one block, in any layout; a name the launcher would not open.
  const struct {
    const char* what;
    uint64_t payload;
    uint64_t volumeSize;
    std::u16string stem;
    std::string says;
  } refused[] = {
      {"a block", 20 * kMiB, kTailBlock, u"Setup", "volumes of 4194304 bytes cannot hold the launcher's image ("},
      {"a byte short", fitting, image + kTailBlock - 1, u"Setup", "; they take at least " + std::to_string(image + k4)},
      {"too small for a payload of a byte", 1, 4 * kMiB, u"Setup", "cannot hold the launcher's image"},
      {"a name with a separator", 20 * kMiB, 8 * kMiB, u"set\\up", "names volume 2 unsafely"},
  };
  // Each refusal is matched by a part of its message: a block alone leaves no room for the image;
  // image + block - 1 is one byte short of the least size the message states; 4 MiB refuses even a
  // 1-byte payload, as a volume must hold the image and a whole block; a backslash in the stem
  // puts a separator in volume 2's name.
  for (const auto& c : refused) {
    try {
      LayOutTail(stub, c.payload, c.volumeSize, c.stem, publishers);
      ADD_FAILURE() << c.what << ": laid out";
    } catch (const KelpackError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.what << ": " << error.what();
    }
  }
}

// A payload of given bytes, then the end, or a read error.
class Source : public std::streambuf {
 public:
  // The whole payload sits in the get area from the start, so underflow is reached only once every
  // byte has been read.
  Source(const std::string& bytes, bool breaks) : bytes_(bytes), breaks_(breaks) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 protected:
  int_type underflow() override {
    // The istream reading through this buffer catches the exception and sets badbit, so the
    // payload's read fails after all the bytes before it.
    if (breaks_) throw std::runtime_error("a read error");
    return traits_type::eof();
  }

 private:
  std::string bytes_;
  bool breaks_;
};

// An output of so many bytes, that can seek or not, whose flush can fail.
class Sink : public std::streambuf {
 public:
  // capacity caps the bytes accepted; seeks false makes every seek fail; flushes false makes sync,
  // and so flush, fail.
  Sink(size_t capacity, bool seeks, bool flushes) : capacity_(capacity), seeks_(seeks), flushes_(flushes) {}
  std::string bytes;

 protected:
  std::streamsize xsputn(const char* from, std::streamsize count) override {
    // Takes what room remains from the current position, none once past capacity; a short count
    // makes the writing ostream set badbit.
    const size_t taken = std::min(static_cast<size_t>(count), capacity_ - std::min(capacity_, position_));
    // After a seek back the bytes are overwritten in place; past the end the string grows.
    bytes.resize(std::max(bytes.size(), position_ + taken));
    std::copy(from, from + taken, bytes.begin() + static_cast<ptrdiff_t>(position_));
    position_ += taken;
    return static_cast<std::streamsize>(taken);
  }
  int_type overflow(int_type c) override {
    const char byte = traits_type::to_char_type(c);
    // Reports eof when the byte found no room, which fails a put of one character.
    return traits_type::eq_int_type(c, traits_type::eof()) || xsputn(&byte, 1) == 1 ? traits_type::not_eof(c)
                                                                                    : traits_type::eof();
  }
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override {
    // -1 is the failure position, so tellp and seekp fail on this output.
    if (!seeks_) return pos_type(off_type(-1));
    const size_t base = from == std::ios_base::beg ? 0 : from == std::ios_base::cur ? position_ : bytes.size();
    position_ = base + static_cast<size_t>(offset);
    return pos_type(static_cast<off_type>(position_));
  }
  pos_type seekpos(pos_type at, std::ios_base::openmode which) override {
    return seekoff(off_type(at), std::ios_base::beg, which);
  }
  // Returning -1 makes ostream::flush set badbit.
  int sync() override { return flushes_ ? 0 : -1; }

 private:
  size_t capacity_;
  bool seeks_;
  bool flushes_;
  size_t position_ = 0;
};

TEST(LauncherImage, WriteLauncherSaysWhyItCannotWrite) {
  const Bytes stub = LauncherStub(true);
  const std::string payload(1000, 'p');
  // The size of a correct launcher of the 1000-byte payload, so one case can fill the output one
  // byte short of it.
  const size_t launcher = MakeLauncher(stub, Bytes(payload.begin(), payload.end())).size();
  struct Case {
    const char* what;
    bool breaks;
    uint64_t payloadSize;
    Sink sink;
    const char* said;
    // Set where the refusal must come before any byte is read from the payload or written to the
    // output.
    bool writesNothing;
  } cases[] = {
      {"a payload shorter than said", false, 1001, {SIZE_MAX, true, true},
       "the payload ends after 1000 of its 1001 bytes", false},
      {"a payload that cannot be read", true, 1001, {SIZE_MAX, true, true}, "reading the payload failed after ", false},
      {"an output full in the headers", false, 1000, {100, true, true}, "writing the launcher failed after 0 of its ",
       false},
      {"an output full at the last byte", false, 1000, {launcher - 1, true, true}, "writing the launcher failed after ",
       false},
      {"an output whose flush fails", false, 1000, {SIZE_MAX, true, false}, "writing the launcher's checksum failed",
       false},
      {"an output that cannot seek", false, 1000, {SIZE_MAX, false, true}, "only to an output that can seek", true},
      {"a payload larger than Windows maps", false, kLargestImage, {SIZE_MAX, true, true}, "2048 MiB", true},
  };
  // Each case must throw KelpackError whose message contains `said`; a call that returns is a
  // failure.
  for (Case& c : cases) {
    Source source(payload, c.breaks);
    std::istream in(&source);
    std::ostream out(&c.sink);
    try {
      WriteLauncher(stub, in, c.payloadSize, {}, out);
      ADD_FAILURE() << c.what << ": written";
    } catch (const KelpackError& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << c.what << ": " << error.what();
    }
    if (c.writesNothing) {
      EXPECT_EQ(c.sink.bytes, "") << c.what;
      // in_avail still covering the whole payload means not one byte was taken from the source.
      EXPECT_EQ(source.in_avail(), static_cast<std::streamsize>(payload.size())) << c.what << ": nothing read";
    }
  }
}

// Each volume gets its own bytes, and KEL_TAIL their names, sizes and the digests of their blocks: those of
// the payload's blocks, the volumes being whole blocks.
TEST(LauncherImage, AVolumeIsItsBytesOfThePayloadAndNothingElse) {
  const Bytes stub = LauncherStub(false);
  // Two blocks, 1 MiB and 3 bytes: in 5 MiB volumes each holds one block, so three volumes of 4
  // MiB, 4 MiB and 1048579 bytes.
  std::string payload(2 * kTailBlock + kMiB + 3, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 2654435761u) >> 13);
  PayloadTail tail = LayOutTail(stub, payload.size(), 5 * kMiB, u"Setup");
  tail.digests = DigestsOf(payload);
  ASSERT_EQ(tail.volumes.size(), 3u);
  std::istringstream in(payload);
  std::ostringstream out, second, third;
  // One stream for each volume after the first, in order.
  std::ostream* volumes[] = {&second, &third};
  const LauncherSize written = WriteTailLauncher(stub, in, tail, {}, out, volumes);
  const std::string file = out.str();
  EXPECT_EQ(written.file, file.size());
  EXPECT_LE(file.size(), 5 * kMiB);
  const std::optional<PayloadTail> read = LauncherTail(Bytes(file.begin(), file.end()));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->volumes.size(), 3u);
  EXPECT_EQ(read->volumes[1].name, u"Setup-2.kel");
  EXPECT_EQ(read->volumes[2].name, u"Setup-3.kel");
  EXPECT_EQ(read->volumes[1].size, second.str().size());
  EXPECT_EQ(read->volumes[2].size, third.str().size());
  // The launcher's bytes from `start`, then the two volumes, give back the payload exactly.
  EXPECT_TRUE(file.substr(read->start) + second.str() + third.str() == payload) << "the volumes, one after the other";
  EXPECT_EQ(read->digests, tail.digests);

  // Streams that are not one for each later volume, a volume that cannot be written, a payload cut short.
  std::ostringstream ignored;
  std::istringstream again(payload);
  // One stream for two later volumes is refused before anything reaches the launcher's output.
  EXPECT_THROW(WriteTailLauncher(stub, again, tail, {}, ignored, std::span(volumes, 1)), KelpackError);
  EXPECT_EQ(ignored.str(), "") << "nothing written";
  const struct {
    const char* what;
    size_t payloadBytes;
    size_t thirdRoom;
    std::string says;
  } cases[] = {
      {"a full volume", payload.size(), kMiB, "writing Setup-3.kel failed after 1048576 of its 1048579 bytes"},
      {"a payload cut short", payload.size() - 1, SIZE_MAX,
       "the payload ends after " + std::to_string(payload.size() - 1) + " of its " + std::to_string(payload.size())},
  };
  // A third volume with 1 MiB of room stops 3 bytes short of its 1048579; a payload one byte short
  // fails as its last byte is read.
  for (const auto& c : cases) {
    std::istringstream cut(payload.substr(0, c.payloadBytes));
    std::ostringstream launcher, two;
    // The third volume's stream takes at most thirdRoom bytes; SIZE_MAX leaves it unbounded.
    Sink room(c.thirdRoom, true, true);
    std::ostream three(&room);
    std::ostream* streams[] = {&two, &three};
    try {
      WriteTailLauncher(stub, cut, tail, {}, launcher, streams);
      ADD_FAILURE() << c.what << ": written";
    } catch (const KelpackError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.what << ": " << error.what();
    }
  }
}

TEST(LauncherImage, AnIconReplacesTheGroup) {
  // An icon group G_ICON of one image (id 1), and an icon file of two images.
  Bytes oldGroup = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 1, 0};
  // Types 3 and 14 are RT_ICON and RT_GROUP_ICON in the Windows resource numbering.
  const Bytes stub = LauncherStub(true, {
      {ResourceId::Number(3), ResourceId::Number(1), 0x040C, 0, Bytes{1, 1, 1, 1}},
      {ResourceId::Number(14), ResourceId::Name("G_ICON"), 0x040C, 0, oldGroup},
  });
  // Icon file header for two images; each entry appended below is 16 bytes, so the images begin at
  // 6 + 2 * 16 = 38.
  Bytes ico = {0, 0, 1, 0, 2, 0};
  // An entry: width and height `size`, six fixed bytes, then the image's byte count and its offset
  // in the file, each four bytes, low byte first.
  const auto entry = [&](uint8_t size, uint32_t bytes, uint32_t offset) {
    ico.insert(ico.end(), {size, size, 0, 0, 1, 0, 32, 0});
    for (int i = 0; i < 4; ++i) ico.push_back(static_cast<uint8_t>(bytes >> (8 * i)));
    for (int i = 0; i < 4; ++i) ico.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  };
  // 3 bytes at 38 and 2 at 41 end at 43, the file's size once the five image bytes are appended.
  entry(16, 3, 38);
  entry(32, 2, 41);
  ico.insert(ico.end(), {0xA, 0xB, 0xC, 0xD, 0xE});
  // Aggregate order: the icon, no version, no administrator request.
  const Bytes launcher = MakeLauncher(stub, {7}, {ReadIconFile(ico), std::nullopt, false});
  std::vector<Bytes> images;
  for (const Resource& r : Find(launcher, kResourceIcon)) images.push_back(r.data);
  EXPECT_EQ(images, (std::vector<Bytes>{{0xA, 0xB, 0xC}, {0xD, 0xE}})) << "the old image is gone";
  const std::vector<Resource> groups = Find(launcher, kResourceGroupIcon);
  ASSERT_EQ(groups.size(), 1u);
  const Bytes& group = groups[0].data;
  // A group of 6 header bytes and 14 bytes for each image, where the file's entries take 16.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  // Byte 4 is the image count, byte 6 the first entry's width and byte 20 the second's.
  EXPECT_EQ(group[4], 2);
  EXPECT_EQ(group[6], 16);
  EXPECT_EQ(group[6 + 14], 32);

  struct Case {
    const char* what;
    Bytes file;
  } const refused[] = {
      {"no icon at all", Bytes{'n', 'o', 't'}},
      {"a cursor file", Bytes{0, 0, 2, 0, 1, 0}},
      {"no images", Bytes{0, 0, 1, 0, 0, 0}},
      {"a directory cut short", Bytes(ico.begin(), ico.begin() + 30)},
      {"an image cut short", Bytes(ico.begin(), ico.end() - 1)},
  };
  // 30 bytes end inside the second directory entry, which runs to 38; dropping the last byte
  // leaves the second image one byte short of 43.
  for (const Case& c : refused) EXPECT_THROW(ReadIconFile(c.file), KelpackError) << c.what;
}

TEST(LauncherImage, AVersionReplacesTheStubsInEveryLanguage) {
  // English and French of RT_VERSION 1, with `other` a second version resource of name 2.
  const Resource english = {ResourceId::Number(kResourceVersion), ResourceId::Number(1), 0x0409, 0, Bytes{1}};
  const Resource french = {ResourceId::Number(kResourceVersion), ResourceId::Number(1), 0x040C, 0, Bytes{2}};
  const Resource other = {ResourceId::Number(kResourceVersion), ResourceId::Number(2), 0x0409, 0, Bytes{3}};
  const Bytes version = VersionResource({});
  const Bytes launcher = MakeLauncher(LauncherStub(false, {english, french, other}), {7}, {std::nullopt, version, false});
  const std::vector<Resource> versions = Find(launcher, kResourceVersion);
  // Both languages of version 1 become one resource, found under 0x040C, while name 2 stays as it
  // was.
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].name, ResourceId::Number(1));
  EXPECT_EQ(versions[0].language, 0x040C);
  EXPECT_EQ(versions[0].data, version);
  EXPECT_EQ(versions[1].data, other.data) << "only the version a file shows is replaced";
}

TEST(LauncherImage, AdminAsksForAdministratorAndKeepsTheRestOfTheManifest) {
  // The launcher's manifest as text; at(0) throws if it has none.
  const auto manifestOf = [](const Bytes& launcher) { return Text(Find(launcher, kManifestType).at(0).data); };
  EXPECT_EQ(manifestOf(MakeLauncher(LauncherStub(false), {7})), kManifest) << "asInvoker unless asked";

  std::string expected = kManifest;
  // 9 is the length of "asInvoker".
  expected.replace(expected.find("asInvoker"), 9, "requireAdministrator");
  EXPECT_EQ(manifestOf(MakeLauncher(LauncherStub(false), {7}, {std::nullopt, std::nullopt, true})), expected);

  // Stubs whose level cannot be replaced, their manifest built on top of LauncherStub's.
  const auto withManifest = [](const std::string& text) {
    // Puts `text` in every RT_MANIFEST resource of the stub and rebuilds the image around the
    // altered list.
    Bytes stub = LauncherStub(false);
    std::vector<Resource> resources = ReadResources(ParsePeImage(stub));
    for (Resource& r : resources)
      if (r.type == ResourceId::Number(kManifestType)) r.data.assign(text.begin(), text.end());
    return WithResources(ParsePeImage(stub), resources);
  };
  std::string highest = kManifest;
  highest.replace(highest.find("asInvoker"), 9, "highestAvailable");
  // A stub-like image with the AUTO_IST dialog (type 5, RT_DIALOG) and no manifest.
  const Bytes withoutManifest = StubLikeImage(false, {{ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0, 0, {1}}});
  struct Case {
    const char* what;
    Bytes stub;
  } const refused[] = {
      {"no manifest", withoutManifest},
      {"already requireAdministrator", withManifest(expected)},
      {"highestAvailable", withManifest(highest)},
      {"no execution level", withManifest("<assembly/>")},
  };
  // Each is refused only because requireAdministrator is asked; without it these stubs are not at
  // fault.
  for (const Case& c : refused)
    EXPECT_THROW(MakeLauncher(c.stub, {7}, {std::nullopt, std::nullopt, true}), KelpackError) << c.what;
}

TEST(LauncherImage, AStubSaysWhatItsLaunchersDoAndALauncherCarriesItsOptions) {
  const StubAbilities current = ReadStubAbilities(LauncherStub(false));
  EXPECT_EQ(current.highestMode, 15u);
  EXPECT_EQ(current.launchOptions, kLaunchWait);
  // An image with only an AUTO_IST dialog has no KEL_STUB, so the header's defaults apply: modes 0
  // to 3, no options, no features.
  const StubAbilities older =
      ReadStubAbilities(StubLikeImage(false, {{ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0, 0, {1}}}));
  EXPECT_EQ(older.highestMode, 3u) << "a stub from before LZMA2 entries";
  EXPECT_EQ(older.launchOptions, 0u);
  EXPECT_EQ(older.features, 0u);

  // With launchOptions 0 no KEL_LAUNCH is written, which reads back as 0.
  EXPECT_EQ(LaunchOptionsOf(MakeLauncher(LauncherStub(false), {7})), 0u) << "no option unless asked";
  LauncherResources wait;
  wait.launchOptions = kLaunchWait;
  const Bytes launcher = MakeLauncher(LauncherStub(true), {7}, wait);
  EXPECT_EQ(LaunchOptionsOf(launcher), kLaunchWait);
  // Type 10 holds the stub's KEL_STUB, kept, and the single KEL_LAUNCH written for a nonzero
  // launchOptions.
  EXPECT_EQ(Find(launcher, 10).size(), 2u) << "KEL_STUB and one KEL_LAUNCH";
  EXPECT_EQ(LauncherPayload(launcher), Bytes{7});
}

TEST(LauncherImage, AStubSaysWhetherItsLaunchersReadATitleAndTexts) {
  EXPECT_EQ(ReadStubAbilities(LauncherStub(false)).features, kStubReadsTitleAndTexts);
  // The expectations show this stub's KEL_STUB with two numbers: mode and options as before,
  // features 0.
  const StubAbilities older = ReadStubAbilities(LauncherStub(false, {}, std::nullopt));
  EXPECT_EQ(older.features, 0u) << "older stubs: two numbers";
  EXPECT_EQ(older.highestMode, 15u);
  EXPECT_EQ(older.launchOptions, kLaunchWait);
}

// The launcher's title, language and texts, in the resources the launcher reads, the stub's own replaced.
TEST(LauncherImage, ALauncherCarriesItsTitleLanguageAndTexts) {
  // A type-10 resource with a string name, as the launcher's KEL_ resources are.
  const auto data = [](const std::string& name, uint16_t language, Bytes bytes) {
    return Resource{ResourceId::Number(10), ResourceId::Name(name), language, 0, bytes};
  };
  // The stub brings its own KEL_TITLE, KEL_LANGUAGE and KEL_TEXTS, each of which must be gone from
  // the launcher.
  const Bytes stub = LauncherStub(false, {data("KEL_TITLE", 0x040C, {'o', 0}), data("KEL_LANGUAGE", 0x040C, {7, 4}),
                                          data("KEL_TEXTS", 0x0407, {'o', 0, 0, 0})});
  LauncherResources changes;
  changes.title = u"Kélvin 日";
  changes.language = kLanguageAuto;
  // Texts in two languages become two KEL_TEXTS resources, each in the language of its key.
  changes.texts = {{0x0409, Bytes{'a', 0, 0, 0}}, {0x0411, Bytes{'b', 0, 0, 0}}};
  const Bytes launcher = MakeLauncher(stub, {7}, changes);

  std::vector<std::string> written;
  // Each type-10 resource as its name, its language in four hex digits and its data, so one
  // comparison shows every field.
  for (const Resource& r : Find(launcher, 10)) {
    char language[8];
    std::snprintf(language, sizeof language, "%04X", r.language);
    written.push_back(r.name.Text() + " " + language + " " + Text(r.data));
  }
  // The stub's KEL_STUB is kept, the title is its UTF-16 units low byte first with no terminating
  // zero, and all but the texts are under 040C.
  EXPECT_EQ(written, (std::vector<std::string>{
                         std::string("KEL_LANGUAGE 040C ") + '\0' + '\0',
                         std::string("KEL_STUB 040C ") + Text({15, 0, 1, 0, 1, 0}),
                         "KEL_TEXTS 0409 " + Text({'a', 0, 0, 0}),
                         "KEL_TEXTS 0411 " + Text({'b', 0, 0, 0}),
                         "KEL_TITLE 040C " +
                             Text({'K', 0, 0xE9, 0, 'l', 0, 'v', 0, 'i', 0, 'n', 0, ' ', 0, 0xE5, 0x65}),
                     }))
      << "the stub's own are gone";
  // Reading the choices back gives what was set; with no KEL_LAUNCH the options read as 0.
  const LauncherChoices choices = LauncherChoicesOf(launcher);
  EXPECT_EQ(choices.title, changes.title);
  EXPECT_EQ(choices.language, kLanguageAuto);
  EXPECT_EQ(choices.launchOptions, 0u);

  LauncherResources german;
  german.language = 0x0407;
  const LauncherChoices fixed = LauncherChoicesOf(MakeLauncher(LauncherStub(true), {7}, german));
  EXPECT_EQ(fixed.language, 0x0407);
  EXPECT_FALSE(fixed.title) << "no title unless asked: the stamp's";
  // Without changes the stub's own title and language are dropped, not passed through.
  const LauncherChoices none = LauncherChoicesOf(MakeLauncher(stub, {7}));
  EXPECT_FALSE(none.title) << "the stub's own title does not show through";
  EXPECT_FALSE(none.language);
  EXPECT_EQ(Find(MakeLauncher(stub, {7}), 10).size(), 1u) << "KEL_STUB alone";

  // 0 and 128 units are refused while 127 is taken below, the two edges of the title's allowed
  // length.
  for (const std::u16string& title : {std::u16string(), std::u16string(128, u'x')}) {
    LauncherResources refused;
    refused.title = title;
    EXPECT_THROW(MakeLauncher(stub, {7}, refused), KelpackError) << title.size() << " units";
  }
  LauncherResources longest;
  longest.title = std::u16string(127, u'x');
  EXPECT_EQ(LauncherChoicesOf(MakeLauncher(stub, {7}, longest)).title, longest.title);
}

}  // namespace
