// kelpack as its users run it: commands on real files in a folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/payload_archive.h"
#include "archive/testing/archive_builder.h"
#include "encoder/testing/sample_data.h"
#include "image/launcher_image.h"
#include "image/resource_reader.h"
#include "image/testing/pe_images.h"
#include "image/version_resource.h"
#include "kelpack/commands.h"
#include "kelpack/testing/kelpack_run.h"
#include "kelpack/launcher_title.h"
#include "kelpack/launcher_translations.h"
#include "launcher/stamp.h"
#include "support/code_page_1252.h"
#include "support/file_io.h"

namespace fs = std::filesystem;

namespace {

// stderr a terminal, and a clock on which every reading is a second after the one before: the progress
// line is drawn at every count.
Terminal SlowTerminal() {
  // The first field says stderr is a terminal. The lambda keeps its own mutable count starting at
  // zero, so the clock of each SlowTerminal reads 1, 2, 3 and so on.
  return {true, [seconds = 0.0]() mutable { return seconds += 1; }};
}

// Gives each test a folder of its own under the system's temporary folder, named after the test,
// with an empty product folder for the files to be packed. At turns a path inside it into the text
// the commands take as an argument.
class KelpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kelpack-test-" + std::string(::testing::UnitTest::GetInstance()
                                                                           ->current_test_info()
                                                                           ->name()));
    // Removing the folder first clears what a run that stopped before TearDown left behind, so
    // every test starts from an empty folder.
    fs::remove_all(root_);
    fs::create_directories(root_ / "product");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string At(const std::string& relative) const { return PathText(root_ / relative); }

  fs::path root_;
};

TEST_F(KelpackTest, PackListVerifyExtractRoundTrip) {
  const std::vector<uint8_t> text = sample_data::EnglishLikeText(40000);
  const std::vector<uint8_t> binary = sample_data::BinaryLike(70000);
  // A setup-information file, so the flat packing puts it ahead of the run, as list shows below.
  WriteFile(root_ / "product" / "setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'X', '\r', '\n'});
  WriteFile(root_ / "product" / "install.exe", binary);
  // The name is given as UTF-8 bytes. é is in code page 1252, so the name is allowed in a flat
  // payload and must come back byte for byte.
  WriteFile(root_ / "product" / PathFromArgument("notes caf\xC3\xA9.txt"), text);
  // A file of zero bytes must come back as an empty file, not go missing.
  WriteFile(root_ / "product" / "empty", {});
  // A fixed file time that extract must carry over, checked after the extract.
  SetLastWriteFiletime(root_ / "product" / "install.exe", 130000000000000000ull);

  // --runs makes a flat payload of one LZMA2 stream for older launchers, so list reports runs and
  // entries.
  const Outcome pack = Kelpack({"pack", "-o", At("payload.bin"), At("product"), "--runs"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_NE(pack.out.find("Packed 4 files"), std::string::npos) << pack.out;

  const Outcome list = Kelpack({"list", At("payload.bin")});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("notes caf\xC3\xA9.txt"), std::string::npos) << list.out;
  // Four entries: setup.ist, then the run of the other three. The run's 110000 bytes below are the
  // three sizes added up: 70000 of install.exe, 40000 of the notes and 0 of the empty file.
  EXPECT_NE(list.out.find("4 entries"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("damaged"), std::string::npos) << list.out;
  // The setup-information file stands alone, ahead of the run of the others.
  EXPECT_NE(list.out.find("run of entries 1 to 3: 3 files, 110000 bytes stored in "), std::string::npos) << list.out;

  const Outcome verify = Kelpack({"verify", At("payload.bin")});
  EXPECT_EQ(verify.status, 0) << verify.err;

  const Outcome extract = Kelpack({"extract", At("payload.bin"), "-C", At("out")});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(ReadWholeFile(root_ / "out" / "install.exe"), binary);
  EXPECT_EQ(ReadWholeFile(root_ / "out" / PathFromArgument("notes caf\xC3\xA9.txt")), text);
  EXPECT_TRUE(ReadWholeFile(root_ / "out" / "empty").empty());
  // Both sides are divided by 10000000 before comparing, so only the part above those low units
  // has to match.
  EXPECT_EQ(LastWriteFiletime(root_ / "out" / "install.exe") / 10000000, 130000000000000000ull / 10000000);
  // The test never set setup.ist's time, so the file time packed is the one it got when written
  // into product, and extract must give it back.
  EXPECT_EQ(LastWriteFiletime(root_ / "out" / "setup.ist") / 10000000,
            LastWriteFiletime(root_ / "product" / "setup.ist") / 10000000);
}

TEST_F(KelpackTest, DamagedArchivesAreRefused) {
  WriteFile(root_ / "product" / "a.txt", sample_data::EnglishLikeText(3000));
  WriteFile(root_ / "product" / "b.txt", sample_data::EnglishLikeText(3000, 9));
  ASSERT_EQ(Kelpack({"pack", "-o", At("payload.bin"), At("product"), "--runs"}).status, 0);
  std::vector<uint8_t> archive = ReadWholeFile(root_ / "payload.bin");
  // Flipping one bit changes one stored byte, so the archive keeps its length and only that
  // entry's check can notice it.
  archive[archive.size() - 5] ^= 0x10;  // inside the last entry's data
  WriteFile(root_ / "damaged.bin", archive);

  // The run ends before its damaged entry, with a.txt, whose chunks go on into b.txt's: the stream never
  // ends, and a.txt is not written either, as when a.txt is followed by an entry of another mode.
  const Outcome verify = Kelpack({"verify", At("damaged.bin")});
  // A damaged archive makes verify fail with status 1, a fault of the input rather than of its
  // use.
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.err.find("entry 0 (a.txt): the run ends with this entry (the entry after it does not continue the "
                            "run, or is damaged), and its chunks end without the run's end marker"),
            std::string::npos)
      << verify.err;
  const Outcome list = Kelpack({"list", At("damaged.bin")});
  EXPECT_NE(list.out.find("damaged"), std::string::npos);
  // list shows the run cut down to entry 0 alone, since the damaged entry after it is not taken as
  // continuing it.
  EXPECT_NE(list.out.find("run of entries 0 to 0: 1 file"), std::string::npos) << list.out;

  const Outcome extract = Kelpack({"extract", At("damaged.bin"), "-C", At("out")});
  EXPECT_EQ(extract.status, 1);
  // Neither file appears: the run's stream never ends, so even the undamaged a.txt gives no data
  // to write.
  EXPECT_FALSE(fs::exists(root_ / "out" / "a.txt"));
  EXPECT_FALSE(fs::exists(root_ / "out" / "b.txt"));

  // The intact archive with three bytes added after it: every entry still reads, and only the
  // bytes left over are a fault.
  WriteFile(root_ / "trailing.bin", [&] {
    std::vector<uint8_t> bytes = ReadWholeFile(root_ / "payload.bin");
    bytes.insert(bytes.end(), {1, 2, 3});
    return bytes;
  }());
  EXPECT_NE(Kelpack({"verify", At("trailing.bin")}).err.find("3 bytes after the last entry"), std::string::npos);
}

TEST_F(KelpackTest, BadInputIsRefusedAndWritesNothing) {
  // Each case names the files to put in product and a part of the message pack must print.
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* message;
  } const cases[] = {
      {"names that differ only in case", {"ReadMe.txt", "README.TXT"}, "would be one file on Windows"},
      {"a name of 64 bytes", {std::string(64, 'n')}, "longer than 63 bytes"},
      {"a device name", {"con.txt"}, "device name"},
      {"a character Windows refuses", {"what?.txt"}, "Windows refuses"},
      {"a name outside code page 1252", {"\xE6\x97\xA5.txt"}, "code page (1252)"},
  };
  // Each case rebuilds product from nothing, so files of one case never reach the next.
  for (const Case& c : cases) {
    fs::remove_all(root_ / "product");
    fs::remove(root_ / "payload.bin");
    fs::create_directories(root_ / "product");
    for (const std::string& name : c.files) WriteFile(root_ / "product" / PathFromArgument(name), {'x'});
    // A file system that ignores case keeps one file of two, and one may refuse a name outright.
    const auto files = std::distance(fs::directory_iterator(root_ / "product"), fs::directory_iterator());
    // The case is skipped rather than failed, since pack would never see the names it is meant to
    // test.
    if (files != static_cast<std::ptrdiff_t>(c.files.size())) continue;
    // --runs makes the flat payload, where names are limited to 63 bytes of code page 1252, so
    // every case here must be refused.
    const Outcome run = Kelpack({"pack", "-o", At("payload.bin"), At("product"), "--runs"});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    // A refused pack leaves neither the output nor a partial file under the .kelpack-partial name
    // beside it.
    EXPECT_FALSE(fs::exists(root_ / "payload.bin")) << c.what;
    EXPECT_FALSE(fs::exists(root_ / "payload.bin.kelpack-partial")) << c.what;
  }

  fs::remove(root_ / "payload.bin");
  // A missing input is a fault of the files, status 1. A mode no launcher reads, a pack of
  // nothing, an unknown command and a list without its archive are usage errors, status 2.
  EXPECT_EQ(Kelpack({"pack", "-o", At("payload.bin"), At("missing")}).status, 1);
  EXPECT_EQ(Kelpack({"pack", "-o", At("payload.bin"), At("product"), "--mode", "6"}).status, 2);
  EXPECT_EQ(Kelpack({"pack"}).status, 2);
  EXPECT_EQ(Kelpack({"frobnicate"}).status, 2);
  EXPECT_EQ(Kelpack({"list"}).status, 2);
  // A missing archive is a file fault, status 1, not a usage error.
  EXPECT_EQ(Kelpack({"verify", At("missing.bin")}).status, 1);
  // None of the refused runs above created payload.bin.
  EXPECT_FALSE(fs::exists(root_ / "payload.bin"));
  const Outcome help = Kelpack({"--help"});
  EXPECT_EQ(help.status, 0);
  // Help goes to standard output, and the text names the pack command.
  EXPECT_NE(help.out.find("kelpack pack"), std::string::npos);
}

TEST_F(KelpackTest, TheArchiveIsTheSameOnAnyNumberOfThreads) {
  WriteFile(root_ / "product" / "setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'X', '\r', '\n'});
  WriteFile(root_ / "product" / "install.exe", sample_data::BinaryLike(70000));
  // The file is large enough that its LZ scan is split, so the threads do different work while the
  // result must not differ.
  WriteFile(root_ / "product" / "big.dat", sample_data::Mixed(1'500'000));  // its LZ scan is split in slices
  WriteFile(root_ / "product" / "notes.txt", sample_data::EnglishLikeText(40000));
  WriteFile(root_ / "product" / "empty", {});
  // No --runs, so this is the default tree payload; one thread gives the reference archive.
  ASSERT_EQ(Kelpack({"pack", "--threads", "1", "-o", At("one.bin"), At("product")}).status, 0);
  const std::vector<uint8_t> one = ReadWholeFile(root_ / "one.bin");
  for (const char* threads : {"2", "3", "16"}) {
    const std::string output = At(std::string("threads") + threads + ".bin");
    const Outcome pack = Kelpack({"pack", "-o", output, "--threads", threads, At("product")});
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(ReadWholeFile(PathFromArgument(output)), one) << threads << " threads";
  }
  // Without --threads the count is one per processor, and the archive must still match the
  // reference byte for byte.
  ASSERT_EQ(Kelpack({"pack", "-o", At("default.bin"), At("product")}).status, 0);
  EXPECT_EQ(ReadWholeFile(root_ / "default.bin"), one) << "one thread per processor";
}

TEST_F(KelpackTest, TheThreadCountIsChecked) {
  WriteFile(root_ / "product" / "a.txt", {'a'});
  // Zero, counts above 256, words, a signed number of either sign, trailing letters and an empty
  // text are all refused with status 2. Each is quoted back in the message.
  for (const char* threads : {"0", "257", "1000", "two", "-1", "+2", "2x", ""}) {
    const Outcome pack = Kelpack({"pack", "-o", At("payload.bin"), "--threads", threads, At("product")});
    EXPECT_EQ(pack.status, 2) << "'" << threads << "'";
    EXPECT_NE(pack.err.find("--threads takes a number from 1 to 256, not '" + std::string(threads) + "'"),
              std::string::npos)
        << pack.err;
  }
  // A --threads at the end is a missing value to pack. Extract has no such message: there it falls
  // to the general "expected ARCHIVE ..." refusal.
  const Outcome missing = Kelpack({"pack", "-o", At("payload.bin"), At("product"), "--threads"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--threads needs a value"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(root_ / "payload.bin"));
  // 256 itself is accepted: the upper bound is inclusive.
  EXPECT_EQ(Kelpack({"pack", "-o", At("payload.bin"), "--threads", "256", At("product")}).status, 0);
}

TEST_F(KelpackTest, AnExistingOutputIsReplacedOnlyOnSuccess) {
  WriteFile(root_ / "payload.bin", {'o', 'l', 'd'});
  WriteFile(root_ / "product" / "a.txt", {'a'});
  WriteFile(root_ / "product" / "A.TXT", {'b'});
  // Only on a file system that keeps both names as two different files does the refusal apply.
  // Where they are one file, the test goes straight on to packing.
  if (fs::exists(root_ / "product" / "a.txt") && fs::exists(root_ / "product" / "A.TXT") &&
      !fs::equivalent(root_ / "product" / "a.txt", root_ / "product" / "A.TXT")) {
    // Two names in one folder that differ only in case are refused for a tree, and the old
    // payload.bin must keep its three bytes.
    EXPECT_EQ(Kelpack({"pack", "-o", At("payload.bin"), At("product")}).status, 1);
    EXPECT_EQ(ReadWholeFile(root_ / "payload.bin"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // With A.TXT gone, product holds a.txt alone, so the next pack succeeds and replaces the old
    // file.
    fs::remove(root_ / "product" / "A.TXT");
  }
  ASSERT_EQ(Kelpack({"pack", "-o", At("payload.bin"), At("product")}).status, 0);
  EXPECT_NE(ReadWholeFile(root_ / "payload.bin"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Packing a folder into itself leaves the old payload out.
  ASSERT_EQ(Kelpack({"pack", "-o", At("product/payload.bin"), At("product"), "--runs"}).status, 0);
  // The second pack finds the first payload.bin inside product. Had it been packed, list would
  // show 2 entries; "1 entry" shows the output itself was left out.
  ASSERT_EQ(Kelpack({"pack", "-o", At("product/payload.bin"), At("product"), "--runs"}).status, 0);
  EXPECT_NE(Kelpack({"list", At("product/payload.bin")}).out.find("1 entry"), std::string::npos);
}

TEST_F(KelpackTest, ExtractRefusesUnsafeNames) {
  WriteFile(root_ / "product" / "good.txt", {'g'});
  ASSERT_EQ(Kelpack({"pack", "--mode", "0", "-o", At("payload.bin"), At("product")}).status, 0);
  // Rename the entry in place to "../evil" (same length, mode 0 stores it plain) and fix its checkword.
  std::vector<uint8_t> archive = ReadWholeFile(root_ / "payload.bin");
  // "..\\evil." is 8 bytes, as long as "good.txt", so no size or later offset in the archive
  // moves.
  const std::string evil = "..\\evil.";
  ASSERT_EQ(evil.size(), std::string("good.txt").size());
  // The test takes the entry's header at offset 272 and its name 24 bytes into it, where the new
  // name is copied.
  std::copy(evil.begin(), evil.end(), archive.begin() + 272 + 24);
  const uint8_t* header = archive.data() + 272;
  // The checkword is computed again from the three fields the test reads at header offsets 0, 12
  // and 16, the 0 given, and the new name bytes, so only the name is wrong.
  const uint32_t checkword = EntryCheckword(static_cast<int32_t>(ReadLittle32(header)), 0,
                                            static_cast<int32_t>(ReadLittle32(header + 12)),
                                            static_cast<int32_t>(ReadLittle32(header + 16)), header + 24);
  // The checkword is stored little-endian at header offset 4: byte i gets bits 8i to 8i+7.
  for (int i = 0; i < 4; ++i) archive[272 + 4 + i] = static_cast<uint8_t>(checkword >> (8 * i));
  WriteFile(root_ / "evil.bin", archive);
  const Outcome extract = Kelpack({"extract", At("evil.bin"), "-C", At("out")});
  EXPECT_EQ(extract.status, 1);
  // The refusal quotes the name as stored, backslash included.
  EXPECT_NE(extract.err.find("refusing the name '..\\evil.'"), std::string::npos) << extract.err;
  // out exists, because extract creates the folder before reading entries, but holds nothing.
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
  // Nothing reached the test's own folder through the name either.
  EXPECT_FALSE(fs::exists(root_ / "evil."));
}

// Extract decodes ahead on its threads but writes in the archive's order: the later of two entries with
// one name wins, and the files and faults are told in order, whatever the number of threads.
TEST_F(KelpackTest, ExtractWritesInTheArchivesOrderOnAnyNumberOfThreads) {
  // Two entries named a.txt. b.bin gets a wrong checkword below, and the third entry's name is
  // refused, so each kind of fault sits between files that are written.
  std::vector<testing_archive::TestEntry> entries = {
      testing_archive::PlainEntry("a.txt", "first"),
      testing_archive::PlainEntry("b.bin", std::string(300000, 'b'), 1),
      testing_archive::PlainEntry("..\\evil", "x"),
      testing_archive::PlainEntry("c.txt", std::string(200000, 'c')),
      testing_archive::PlainEntry("a.txt", "second"),
  };
  // A checkword of 7 that does not match, so b.bin fails on decoding, not on its name.
  entries[1].checkword = 7;
  WriteFile(root_ / "payload.bin", testing_archive::ArchiveBytes(entries));
  for (const char* threads : {"1", "2", "8"}) {
    const fs::path out = root_ / (std::string("out") + threads);
    const Outcome extract = Kelpack({"extract", At("payload.bin"), "-C", PathText(out), "--threads", threads});
    EXPECT_EQ(extract.status, 1) << threads;
    // out lists only the written files, in the archive's order: a.txt, c.txt, then a.txt again.
    // b.bin and the refused name are absent.
    EXPECT_EQ(extract.out, PathText(out / "a.txt") + "\n" + PathText(out / "c.txt") + "\n" + PathText(out / "a.txt") + "\n")
        << threads;
    // The faults come in the entries' order, whatever finished decoding first, then one summary
    // counting both.
    EXPECT_EQ(extract.err,
              "kelpack extract: entry 1 (b.bin): the checkword does not match\n"
              "kelpack extract: entry 2: refusing the name '..\\evil', which is not a plain file name\n"
              "kelpack extract: 2 entries were not written\n")
        << threads;
    // The later a.txt replaced the earlier one, as in the archive's order.
    EXPECT_EQ(ReadWholeFile(out / "a.txt"), testing_archive::ToBytes("second")) << threads;
    EXPECT_EQ(ReadWholeFile(out / "c.txt").size(), 200000u) << threads;
  }
  // extract refuses a thread count of 0 before opening anything, with the same message as pack.
  const Outcome bad = Kelpack({"extract", At("payload.bin"), "--threads", "0"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "kelpack extract: --threads takes a number from 1 to 256, not '0'\n");
}

// The resource of a launcher, the first of its type and name.
std::optional<std::vector<uint8_t>> ResourceOf(const fs::path& launcher, uint16_t type) {
  // The resources of the parsed image are searched in order, and the data of the first match is
  // moved out of the temporary list.
  for (Resource& r : ReadResources(ParsePeImage(ReadWholeFile(launcher))))
    if (r.type == ResourceId::Number(type) && r.name == ResourceId::Number(1)) return std::move(r.data);
  return std::nullopt;
}

TEST_F(KelpackTest, ALaunchersVersionAndLevelAreThoseAskedFor) {
  // A stub that reads title, texts and trees; the cases below change only the options.
  WriteFile(root_ / "stub.exe", pe_images::LauncherStub(false, {}, kStubReadsTitleAndTexts | kStubReadsTrees));
  WriteFile(root_ / "product" / "setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'X', '\r', '\n'});
  WriteFile(root_ / "product" / "install.exe", {'M', 'Z'});
  struct Case {
    const char* what;
    Arguments options;
    VersionInfo expected;
  } const cases[] = {
      {"a product's texts, its version as the file's",
       {"--product-name", "Dravix d\xC3\xA9mo", "--product-version", "1.2.3", "--company", "Virelo Informatique",
        "--copyright", "\xC2\xA9 2026 Virelo \xE2\x82\xAC"},
       {{1, 2, 3, 0},
        {1, 2, 3, 0},
        {{"CompanyName", u"Virelo Informatique"},
         {"FileVersion", u"1.2.3"},
         {"LegalCopyright", u"\u00A9 2026 Virelo \u20AC"},
         {"ProductName", u"Dravix d\u00E9mo"},
         {"ProductVersion", u"1.2.3"}}}},
      {"a file version of its own, the rest left out",
       {"--file-version", "2.0.0.7", "--description", "Installation", "--product-version", "2"},
       {{2, 0, 0, 7}, {2, 0, 0, 0}, {{"FileDescription", u"Installation"}, {"FileVersion", u"2.0.0.7"}, {"ProductVersion", u"2"}}}},
  };
  // Every case also passes --admin, so the manifest is checked each time along with the version.
  for (const Case& c : cases) {
    // The files are given before -o, so the options may come in any order.
    Arguments arguments = {"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("stub.exe"), "--admin"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome pack = Kelpack(arguments);
    ASSERT_EQ(pack.status, 0) << c.what << ": " << pack.err;
    // The whole version resource is compared byte for byte with one built from the expected
    // numbers and strings.
    EXPECT_EQ(ResourceOf(root_ / "Setup.exe", kResourceVersion), VersionResource(c.expected)) << c.what;
    // Resource type 24 is read as the manifest; --admin must set its level to
    // requireAdministrator.
    const std::optional<std::vector<uint8_t>> manifest = ResourceOf(root_ / "Setup.exe", 24);
    ASSERT_TRUE(manifest);
    EXPECT_NE(std::string(manifest->begin(), manifest->end()).find("level=\"requireAdministrator\""), std::string::npos);
    EXPECT_EQ(Kelpack({"verify", At("Setup.exe")}).status, 0) << c.what;
  }

  // Without version options or --admin, the launcher gets no version resource and the stub's
  // manifest unchanged.
  ASSERT_EQ(Kelpack({"pack", At("product"), "-o", At("Plain.exe"), "--stub", At("stub.exe")}).status, 0);
  EXPECT_FALSE(ResourceOf(root_ / "Plain.exe", kResourceVersion)) << "no version unless asked for";
  const std::optional<std::vector<uint8_t>> manifest = ResourceOf(root_ / "Plain.exe", 24);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(std::string(manifest->begin(), manifest->end()), pe_images::kManifest);
}

TEST_F(KelpackTest, LauncherOptionsAreCheckedAndTheirFilesNamed) {
  WriteFile(root_ / "stub.exe", pe_images::LauncherStub(false, {}, kStubReadsTitleAndTexts | kStubReadsTrees));
  // A stub with only the AUTO_IST resource and no manifest. The cases show that pack takes it to
  // read modes 0 to 3 only.
  WriteFile(root_ / "bare stub.exe",
            pe_images::StubLikeImage(false, {{ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0, 0, {1}}}));
  // kelpack 1.1's stub: LZMA2 entries of their own, no runs.
  WriteFile(root_ / "1.1 stub.exe",
            pe_images::StubLikeImage(false, {{ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0, 0, {1}},
                                             {ResourceId::Number(10), ResourceId::Name("KEL_STUB"), 0, 0, {5, 0, 1, 0}}}));
  // A stub that reads runs and honours --wait, but reads no title or texts.
  WriteFile(root_ / "older stub.exe", pe_images::LauncherStub(false, {}, std::nullopt));
  // One that reads trees from its image only.
  WriteFile(root_ / "1.3 stub.exe", pe_images::LauncherStub(false, {}, kStubReadsTitleAndTexts | kStubReadsTrees));
  // A file that exists but is no icon, so --icon fails on reading it, status 1.
  WriteFile(root_ / "bad.ico", {'n', 'o', 't'});
  WriteFile(root_ / "product" / "a.txt", {'a'});
  // Each case packs a launcher from stub.exe, or with -o an archive alone.
  struct Case {
    // Used in failure messages. The case "a volume size past 64 bits" gives 17179869184G, that is
    // 2^34 GiB or 2^64 bytes, one more than uint64_t holds.
    const char* what;
    Arguments options;
    int status;
    std::string message;
  } const cases[] = {
      {"a version with letters", {"--product-version", "1.2.x"}, 2,
       "--product-version takes up to four numbers from 0 to 65535 separated by dots (such as 1.2.3), not '1.2.x'"},
      {"five numbers", {"--file-version", "1.2.3.4.5"}, 2, "--file-version takes up to four numbers"},
      {"a number too large", {"--product-version", "1.65536"}, 2, "not '1.65536'"},
      {"text outside code page 1252", {"--company", "\xE6\x97\xA5"}, 2, "--company has characters outside Windows code page 1252"},
      {"a text without its value", {"--description"}, 2, "--description needs a value"},
      {"an archive with --admin", {"-o", At("payload.bin"), "--admin"}, 2,
       "--admin is for launchers, and " + At("payload.bin") + " would be an archive alone"},
      {"an archive with a version", {"-o", At("payload.bin"), "--product-name", "X"}, 2, "--product-name is for launchers"},
      {"an icon file that is none", {"--icon", At("bad.ico")}, 1, At("bad.ico") + ": not an icon file (.ico)"},
      {"a missing icon file", {"--icon", At("missing.ico")}, 1, "cannot read " + At("missing.ico")},
      {"--admin with a stub without manifest", {"--admin", "--stub", At("bare stub.exe"), "--mode", "3"}, 1,
       At("bare stub.exe") + ": the stub has no manifest"},
      // A stub from before LZMA2 would write files of zeros for the default mode's entries.
      {"a stub older than the mode", {"--stub", At("bare stub.exe"), "--mode", "5"}, 1,
       At("bare stub.exe") + ": launchers made from this stub read modes 0 to 3, not mode 5; use a current stub, or "
                             "pack with --mode 3"},
      // One of kelpack 1.1 would write files of zeros for a run's entries.
      {"runs with a stub older than them", {"--stub", At("1.1 stub.exe"), "--runs"}, 1,
       At("1.1 stub.exe") + ": launchers made from this stub read entries in modes 0 to 5, not runs; use a current "
                            "stub, or pack with --per-file"},
      {"runs with a stub older than LZMA2", {"--stub", At("bare stub.exe"), "--runs"}, 1,
       "not runs; use a current stub, or pack with --mode 3"},
      {"a mode no launcher reads", {"--mode", "6"}, 2, "--mode takes 0, 1, 2, 3, 4 or 5, not '6'"},
      {"an archive with --wait", {"-o", At("payload.bin"), "--wait"}, 2, "--wait is for launchers"},
      {"--wait with a stub that cannot wait", {"--wait", "--stub", At("bare stub.exe"), "--mode", "3"}, 1,
       At("bare stub.exe") + ": launchers made from this stub cannot wait for install.exe (--wait)"},
      {"a missing stub, named once", {"--stub", At("missing stub.exe")}, 1,
       "kelpack pack: cannot read " + At("missing stub.exe") + ": "},
      {"an empty title", {"--title", ""}, 2, "--title is empty; a launcher's title holds 1 to 127 characters"},
      {"a title of 128 units", {"--title", std::string(128, 'x')}, 2,
       "--title is 128 characters long as Windows counts them (UTF-16 units, two for a character beyond U+FFFF); a "
       "launcher's title holds at most 127"},
      {"a title that is not UTF-8", {"--title", "Caf\xE9"}, 2, "--title is not UTF-8 text"},
      {"a title of two lines", {"--title", "Dravix\r\n1.0"}, 2,
       "--title holds a control character (U+000D); a launcher's title is one line of text"},
      {"a title without its value", {"--title"}, 2, "--title needs a value"},
      {"a language kelpack has no texts for", {"--language", "ru"}, 2,
       "--language takes auto, fr, en, de, es, it, pt-BR, nl, pl, ja or zh-CN, not 'ru'"},
      {"a language without its value", {"--language"}, 2, "--language needs a value"},
      {"an archive with a title", {"-o", At("payload.bin"), "--title", "X"}, 2, "--title is for launchers"},
      {"an archive with a language", {"-o", At("payload.bin"), "--language", "de"}, 2, "--language is for launchers"},
      {"a title with a stub that reads none", {"--title", "X", "--stub", At("older stub.exe"), "--runs"}, 1,
       At("older stub.exe") + ": launchers made from this stub show the title of their stamp, not one of their own "
                            "(--title); use a current stub"},
      {"a language with a stub that speaks French only",
       {"--stub", At("older stub.exe"), "--language", "auto", "--runs"}, 1,
       At("older stub.exe") + ": launchers made from this stub speak French only (--language); use a current stub"},
      {"a payload after the image of a stub that reads it in its image",
       {"--stub", At("1.3 stub.exe"), "--payload", "after-image"}, 1,
       At("1.3 stub.exe") + ": launchers made from this stub read their payload from their image, not after it "
                            "(--payload after-image); use a current stub"},
      {"a flat payload after the image", {"--payload", "after-image", "--runs"}, 1,
       "--payload after-image is for trees: launchers read a flat payload (--runs) from their image"},
      {"a place for the payload that is none", {"--payload", "beside"}, 2,
       "--payload takes auto, in-image or after-image, not 'beside'"},
      {"an archive with a place for its payload", {"-o", At("payload.bin"), "--payload", "in-image"}, 2,
       "--payload is for launchers"},
      {"a volume size that is no size", {"--volume-size", "8 MB"}, 2,
       "--volume-size takes a number of bytes, or of KiB, MiB or GiB with K, M or G after it (such as 700M), not "
       "'8 MB'"},
      {"a volume size in terabytes", {"--volume-size", "1T"}, 2, "not '1T'"},
      {"a negative volume size", {"--volume-size", "-8M"}, 2, "not '-8M'"},
      {"a volume size past 64 bits", {"--volume-size", "17179869184G"}, 2, "not '17179869184G'"},
      {"a volume size without its value", {"--volume-size"}, 2, "--volume-size needs a value"},
      {"volumes no larger than a block", {"--volume-size", "4M"}, 2,
       "--volume-size 4M is too small: each volume holds at least a block of the payload (4 MiB), and the launcher "
       "its image too"},
      {"volumes of a payload kept in the image", {"--volume-size", "8M", "--payload", "in-image"}, 2,
       "--volume-size cuts a payload after the launcher's image into volumes, and --payload in-image keeps it in the "
       "image"},
      {"volumes of a flat payload", {"--volume-size", "8M", "--mode", "3"}, 1,
       "--volume-size is for trees: launchers read a flat payload (--runs) from their image"},
      {"volumes of an archive alone", {"-o", At("payload.bin"), "--volume-size", "8M"}, 2,
       "--volume-size is for launchers, and " + At("payload.bin") + " would be an archive alone"},
      {"volumes with a stub that reads its payload from its image",
       {"--stub", At("1.3 stub.exe"), "--volume-size", "8M"}, 1,
       At("1.3 stub.exe") + ": launchers made from this stub read their payload from their image, not after it "
                            "(--volume-size); use a current stub"},
  };
  for (const Case& c : cases) {
    Arguments arguments = {"pack", At("product")};
    // Cases whose options start with -o pack an archive alone. The others get -o Setup.exe and
    // --stub stub.exe, so each of their faults concerns an option or another stub.
    if (c.options[0] != "-o") arguments.insert(arguments.end(), {"-o", At("Setup.exe"), "--stub", At("stub.exe")});
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome pack = Kelpack(arguments);
    EXPECT_EQ(pack.status, c.status) << c.what;
    // rfind with position 0 checks that the error starts with "kelpack pack: ".
    EXPECT_EQ(pack.err.rfind("kelpack pack: ", 0), 0u) << c.what << ": " << pack.err;
    EXPECT_NE(pack.err.find(c.message), std::string::npos) << c.what << ": " << pack.err;
    // stub.exe is a stub that works, so a message naming it would blame the wrong file.
    EXPECT_EQ(pack.err.find(At("stub.exe")), std::string::npos) << c.what << ": the stub is not at fault";
    // A refused pack writes neither a launcher nor an archive.
    EXPECT_FALSE(fs::exists(root_ / "Setup.exe")) << c.what;
    EXPECT_FALSE(fs::exists(root_ / "payload.bin")) << c.what;
  }
}

// A launcher whose payload follows its image: read back by list, verify and extract as one in its image,
// and refused whole, before anything is written, once a byte of it is changed.
TEST_F(KelpackTest, APayloadAfterTheImageIsReadBackAndRefusedOnceChanged) {
  // A stub that also reads a payload after its image, so after-image and volumes are open to it.
  WriteFile(root_ / "stub.exe",
            pe_images::LauncherStub(true, {}, kStubReadsTitleAndTexts | kStubReadsTrees | kStubReadsTail));
  WriteFile(root_ / "product" / "setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'X', '\r', '\n'});
  WriteFile(root_ / "product" / "install.exe", {'M', 'Z'});
  // Bytes that do not shrink, so that the payload has two blocks.
  std::vector<uint8_t> noise(kTailBlock + 4096);
  // The state starts at 1 each run, so the same bytes come every time.
  uint64_t state = 1;
  // Each byte is the top eight bits of a 64-bit linear congruential step, one step per byte.
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>((state = state * 6364136223846793005u + 1442695040888963407u) >> 56);
  WriteFile(root_ / "product" / "data" / "model.bin", noise);

  // With --payload auto, a payload of this size stays in the image, so LauncherPayload finds it
  // there.
  const Outcome small = Kelpack({"pack", At("product"), "-o", At("Small.exe"), "--stub", At("stub.exe")});
  ASSERT_EQ(small.status, 0) << small.err;
  EXPECT_TRUE(LauncherPayload(ReadWholeFile(root_ / "Small.exe"))) << "a payload of a few MiB stays in the image";

  // after-image is asked for, so the payload goes after the image even though it is small.
  const Outcome pack =
      Kelpack({"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("stub.exe"), "--payload", "after-image"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_NE(pack.out.find("a launcher with its payload after its image"), std::string::npos) << pack.out;
  const Outcome list = Kelpack({"list", At("Setup.exe")});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("payload after the image: "), std::string::npos) << list.out;
  const Outcome verify = Kelpack({"verify", At("Setup.exe")});
  EXPECT_EQ(verify.status, 0) << verify.err;
  ASSERT_EQ(Kelpack({"extract", At("Setup.exe"), "-C", At("out"), "-q"}).status, 0);
  // The two blocks of noise come back intact through extract.
  EXPECT_EQ(ReadWholeFile(root_ / "out" / "data" / "model.bin"), noise);

  std::vector<uint8_t> launcher = ReadWholeFile(root_ / "Setup.exe");
  // A byte 100 from the end lies in the payload's second and last block, so only that block's
  // SHA-256 stops matching.
  launcher[launcher.size() - 100] ^= 1;
  WriteFile(root_ / "Changed.exe", launcher);
  const Outcome changed = Kelpack({"verify", At("Changed.exe")});
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.err.find("block 2 of its payload after the image"), std::string::npos) << changed.err;
  EXPECT_NE(changed.err.find("does not match its digest in the image"), std::string::npos) << changed.err;
  // extract checks the blocks before writing, so it fails naming the launcher and writes no file.
  const Outcome extract = Kelpack({"extract", At("Changed.exe"), "-C", At("changed"), "-q"});
  EXPECT_EQ(extract.status, 1);
  EXPECT_NE(extract.err.find(At("Changed.exe")), std::string::npos) << extract.err;
  EXPECT_FALSE(fs::exists(root_ / "changed" / "install.exe")) << "nothing written";

  // Cutting the last byte makes the file shorter than its image says, and list already refuses it.
  launcher.resize(launcher.size() - 1);
  WriteFile(root_ / "Cut.exe", launcher);
  const Outcome cut = Kelpack({"list", At("Cut.exe")});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find(At("Cut.exe") + " is cut short"), std::string::npos) << cut.err;
}

// A payload in volumes beside its launcher: read back through all of them by list, verify and extract, and
// refused, naming the volume, before anything is written when one is missing, cut or changed.
TEST_F(KelpackTest, VolumesAreReadInOrderAndEachIsChecked) {
  WriteFile(root_ / "stub.exe",
            pe_images::LauncherStub(true, {}, kStubReadsTitleAndTexts | kStubReadsTrees | kStubReadsTail));
  WriteFile(root_ / "product" / "setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'X', '\r', '\n'});
  WriteFile(root_ / "product" / "install.exe", {'M', 'Z'});
  // 20 MiB of random bytes cannot fit in two volumes of at most 8 MiB, which together hold 16 MiB,
  // so a third volume, Setup-3.kel, must exist.
  const std::vector<uint8_t> noise = sample_data::RandomBytes(20 << 20);
  WriteFile(root_ / "product" / "data" / "model.bin", noise);
  const Outcome pack =
      Kelpack({"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("stub.exe"), "--volume-size", "8M", "-q"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  ASSERT_TRUE(fs::exists(root_ / "Setup-3.kel"));

  const Outcome list = Kelpack({"list", At("Setup.exe")});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("volumes beside it: Setup-2.kel ("), std::string::npos) << list.out;
  // The three files are setup.ist, install.exe and data/model.bin; data is the one folder.
  EXPECT_NE(list.out.find("tree: 3 files in 1 folder"), std::string::npos) << list.out;
  const Outcome verify = Kelpack({"verify", At("Setup.exe")});
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.out.rfind("OK: ", 0), 0u) << verify.out;
  ASSERT_EQ(Kelpack({"extract", At("Setup.exe"), "-C", At("out"), "-q"}).status, 0);
  EXPECT_EQ(ReadWholeFile(root_ / "out" / "data" / "model.bin"), noise);

  // The bytes of volume 2 are kept, and two faulty copies made from them: one with a bit flipped
  // in the middle, one a byte short.
  const std::vector<uint8_t> second = ReadWholeFile(root_ / "Setup-2.kel");
  std::vector<uint8_t> changed = second;
  changed[changed.size() / 2] ^= 1;
  std::vector<uint8_t> cut = second;
  cut.pop_back();
  struct Case {
    const char* what;
    const char* volume;  // the volume replaced, and by what (none: removed)
    std::optional<std::vector<uint8_t>> bytes;
    std::string says;
  } const cases[] = {
      {"a missing volume", "Setup-3.kel", std::nullopt, "its volume 3, " + At("Setup-3.kel") + ", cannot be read"},
      {"a cut volume", "Setup-2.kel", cut, At("Setup-2.kel") + " (volume 2 of " + At("Setup.exe") + ") holds"},
      {"a changed volume", "Setup-2.kel", changed, "of volume 2 (bytes "},
  };
  // Each case removes or replaces one volume, runs list, verify and extract against it, then puts
  // the volume back.
  for (const Case& c : cases) {
    const fs::path volume = root_ / c.volume;
    const std::vector<uint8_t> kept = ReadWholeFile(volume);
    if (c.bytes) WriteFile(volume, *c.bytes);
    else fs::remove(volume);
    for (const Arguments& arguments :
         {Arguments{"list", At("Setup.exe")}, Arguments{"verify", At("Setup.exe")},
          Arguments{"extract", At("Setup.exe"), "-C", At("bad"), "-q"}}) {
      const Outcome outcome = Kelpack(arguments);
      EXPECT_EQ(outcome.status, 1) << c.what << ", " << arguments[0];
      EXPECT_NE(outcome.err.find(c.says), std::string::npos) << c.what << ", " << arguments[0] << ": " << outcome.err;
    }
    // Extract refused before writing, so no file of the product appears in bad.
    EXPECT_FALSE(fs::exists(root_ / "bad" / "install.exe")) << c.what << ": nothing written";
    // Restoring the kept bytes lets the next case start from intact volumes.
    WriteFile(volume, kept);
  }
}

TEST_F(KelpackTest, AWaitingLauncherSaysSo) {
  WriteFile(root_ / "stub.exe", pe_images::LauncherStub(false, {}, kStubReadsTitleAndTexts | kStubReadsTrees));
  WriteFile(root_ / "product" / "setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'X', '\r', '\n'});
  WriteFile(root_ / "product" / "install.exe", {'M', 'Z'});
  // --mode 3 makes a flat payload in the block format; --wait works with it as with a tree.
  const Outcome pack =
      Kelpack({"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("stub.exe"), "--wait", "--mode", "3"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_NE(pack.out.find("a launcher that waits for install.exe"), std::string::npos) << pack.out;
  // The launch options hold exactly the wait flag.
  EXPECT_EQ(LaunchOptionsOf(ReadWholeFile(root_ / "Setup.exe")), kLaunchWait);
  // list opens with the options line.
  EXPECT_EQ(Kelpack({"list", At("Setup.exe")}).out.rfind("launcher options: --wait\n", 0), 0u);
  EXPECT_NE(pack.out.find("launch plan: starts install.exe with the launcher's command line, and waits for it\n"),
            std::string::npos) << pack.out;
  EXPECT_NE(Kelpack({"verify", At("Setup.exe")}).out.find("; launcher options: --wait"), std::string::npos);

  ASSERT_EQ(Kelpack({"pack", At("product"), "-o", At("Plain.exe"), "--stub", At("stub.exe"), "--mode", "3"}).status, 0);
  // A launcher packed without --wait shows no options line in list or in verify.
  EXPECT_EQ(Kelpack({"list", At("Plain.exe")}).out.find("launcher options"), std::string::npos);
  EXPECT_EQ(Kelpack({"verify", At("Plain.exe")}).out.find("launcher options"), std::string::npos);
}

TEST_F(KelpackTest, ALaunchersPlanIsStatedAndOneThatCannotBeCarriedOutRefused) {
  WriteFile(root_ / "stub.exe", pe_images::LauncherStub(false, {}, kStubReadsTitleAndTexts | kStubReadsTrees));
  const std::vector<uint8_t> program = {'M', 'Z'};
  // The text of a setup-information file naming the product, with CRLF line ends.
  const auto setupInfo = [](const std::string& product) {
    const std::string text = "[Setup]\r\nInstall=" + product + "\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::vector<std::string> plan;  // the launch plan's steps, as pack, list and verify state them
    std::string fault;              // what refuses the launcher; empty when it is written
  } const cases[] = {
      {"nothing to launch", {{"readme.txt", {'a'}}},
       {"nothing to install: the launcher shows \"Aucune information d'installation !\" and starts nothing"},
       "has nothing to launch: they hold no setup-information file"},
      {"a product without install.exe", {{"setup.ist", setupInfo("Kelvin Tools 2.0")}, {"readme.txt", {'a'}}},
       {"asks the user to confirm the installation of \"Kelvin Tools 2.0\"",
        "starts install.exe with the launcher's command line"},
       "would start install.exe, which they do not hold"},
      {"a product and its install.exe, in any case",
       {{"Setup.IST", setupInfo("Caf\xE9")}, {"INSTALL.EXE", program}},
       {"asks the user to confirm the installation of \"Caf\xC3\xA9\"",
        "starts install.exe with the launcher's command line"},
       ""},
      {"an automatic-install program alone", {{"AutoInst_setup.exe", program}},
       {"starts AutoInst_setup.exe and waits for it"}, ""},
      {"both, without install.exe", {{"AutoInst_setup.exe", program}, {"setup.ist", setupInfo("X")}},
       {"asks the user to confirm the installation of \"X\"", "starts AutoInst_setup.exe and waits for it",
        "then, if AutoInst_setup.exe ends with an exit code other than 0, starts install.exe with the launcher's "
        "command line"},
       "would start install.exe"},
  };
  // Each case starts from an empty product folder and no launcher, so a launcher left by an
  // earlier case cannot pass for this one's.
  for (const Case& c : cases) {
    fs::remove_all(root_ / "product");
    fs::create_directories(root_ / "product");
    fs::remove(root_ / "Setup.exe");
    // Case names are in code page 1252 and turned into UTF-8 for the path.
    for (const auto& [name, data] : c.files) WriteFile(root_ / "product" / PathFromArgument(AnsiToUtf8(name)), data);
    std::string steps;
    // The steps expected as lines, each prefixed "launch plan: ", to be found as one block.
    for (const std::string& step : c.plan) steps += "launch plan: " + step + "\n";

    const Outcome pack = Kelpack({"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("stub.exe")});
    if (!c.fault.empty()) {
      EXPECT_EQ(pack.status, 1) << c.what;
      // The message starts with the launcher's path, then "a launcher of these files", then the
      // fault.
      EXPECT_EQ(pack.err.rfind("kelpack pack: " + At("Setup.exe") + ": a launcher of these files ", 0), 0u)
          << c.what << ": " << pack.err;
      EXPECT_NE(pack.err.find(c.fault), std::string::npos) << c.what << ": " << pack.err;
      EXPECT_NE(pack.err.find("--skip-plan-check"), std::string::npos) << c.what;
      EXPECT_FALSE(fs::exists(root_ / "Setup.exe")) << c.what;
      // Nor is the payload, which was written to a file beside it before the plan was read.
      for (const fs::directory_entry& item : fs::directory_iterator(root_))
        EXPECT_TRUE(item.path().filename() != "Setup.exe" &&
                    item.path().filename().string().find(".kelpack-") == std::string::npos)
            << c.what << ": " << item.path() << " left behind";
      // The publisher may say so; an archive alone is not refused.
      const Outcome anyway =
          Kelpack({"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("stub.exe"), "--skip-plan-check"});
      EXPECT_EQ(anyway.status, 0) << c.what << ": " << anyway.err;
      EXPECT_EQ(Kelpack({"pack", At("product"), "-o", At("payload.bin")}).status, 0) << c.what;
      const Outcome verify = Kelpack({"verify", At("Setup.exe")});
      // verify still states the plan's fault, as a note on err.
      EXPECT_NE(verify.err.find("note: a launcher of these files"), std::string::npos) << c.what << ": " << verify.err;
    } else {
      EXPECT_EQ(pack.status, 0) << c.what << ": " << pack.err;
    }
    // The plan is stated by pack whether or not the launcher is refused, and list and verify state
    // the same steps.
    EXPECT_NE(pack.out.find(steps), std::string::npos) << c.what << ": " << pack.out << pack.err;
    EXPECT_NE(Kelpack({"list", At("Setup.exe")}).out.find(steps), std::string::npos) << c.what;
    EXPECT_NE(Kelpack({"verify", At("Setup.exe")}).out.find(steps), std::string::npos) << c.what;
  }
}

// A launcher's data resources that say what it shows and speaks, as "NAME language", and their data.
std::map<std::string, std::vector<uint8_t>> TitleLanguageAndTexts(const fs::path& launcher) {
  // The keys are the resource name and its language as four hex digits, such as "KEL_TITLE 040C".
  std::map<std::string, std::vector<uint8_t>> found;
  for (Resource& r : ReadResources(ParsePeImage(ReadWholeFile(launcher)))) {
    const std::string name = r.name.Text();
    // Only type 10 resources of the three names count; all other resources are left out of the
    // map.
    if (r.type != ResourceId::Number(10) || (name != "KEL_TITLE" && name != "KEL_LANGUAGE" && name != "KEL_TEXTS"))
      continue;
    // Four hex digits and the terminating null fit in eight bytes; a uint16_t never needs more
    // than four digits.
    char language[8];
    std::snprintf(language, sizeof language, "%04X", r.language);
    found[name + " " + language] = std::move(r.data);
  }
  return found;
}

// UTF-16 code units as little-endian bytes, low byte first, with no terminating null.
std::vector<uint8_t> Utf16Bytes(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)});
  return bytes;
}

std::vector<uint8_t> SetupInformation(const std::string& product) {
  const std::string text = "[Setup]\r\nInstall=" + product + "\r\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST_F(KelpackTest, ALauncherCarriesItsTitleAndLanguageAndSaysSo) {
  WriteFile(root_ / "stub.exe", pe_images::LauncherStub(false, {}, kStubReadsTitleAndTexts | kStubReadsTrees));
  WriteFile(root_ / "product" / "setup.ist", SetupInformation("Kelvin Tools 2.0"));
  WriteFile(root_ / "product" / "install.exe", {'M', 'Z'});
  // The languages that have texts; for auto, KEL_TEXTS must be there in each of them.
  const std::vector<uint16_t> everyTranslation = {0x0407, 0x0409, 0x040A, 0x0410, 0x0411, 0x0413, 0x0415, 0x0416,
                                                  0x0804};
  struct Case {
    const char* what;
    Arguments options;
    std::u16string title;
    uint16_t language;
    std::vector<uint16_t> texts;  // the languages of KEL_TEXTS
    std::string shown;            // as pack, list and verify show them
  } const cases[] = {
      {"by default, the user's language", {"--title", "Kelvin Tools 2.0"}, u"Kelvin Tools 2.0", 0, everyTranslation,
       "title: Kelvin Tools 2.0\nlanguage: auto (the user's, else English)\n"},
      {"auto asked for", {"--language", "Auto"}, u"Kelvin Tools 2.0", 0, everyTranslation,
       "title: Kelvin Tools 2.0\nlanguage: auto (the user's, else English)\n"},
      {"German, and a title beyond code page 1252", {"--language", "de", "--title", "Dravix \xE6\x97\xA5\xE6\x9C\xAC"},
       u"Dravix \u65E5\u672C", 0x0407, {0x0407}, "title: Dravix \xE6\x97\xA5\xE6\x9C\xAC\nlanguage: de\n"},
      {"French, the launcher's own", {"--language", "FR"}, u"Kelvin Tools 2.0", 0x040C, {},
       "title: Kelvin Tools 2.0\nlanguage: fr\n"},
      {"Chinese by its short code", {"--language", "zh"}, u"Kelvin Tools 2.0", 0x0804, {0x0804},
       "title: Kelvin Tools 2.0\nlanguage: zh-CN\n"},
      {"Portuguese (Brazil) by its short code", {"--language", "pt"}, u"Kelvin Tools 2.0", 0x0416, {0x0416},
       "title: Kelvin Tools 2.0\nlanguage: pt-BR\n"},
  };
  for (const Case& c : cases) {
    Arguments arguments = {"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("stub.exe"), "--wait"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome pack = Kelpack(arguments);
    ASSERT_EQ(pack.status, 0) << c.what << ": " << pack.err;

    // Title and language are stored under language 040C whatever is chosen. The language value is
    // two little-endian bytes, 0 for auto.
    std::map<std::string, std::vector<uint8_t>> expected = {
        {"KEL_TITLE 040C", Utf16Bytes(c.title)},
        {"KEL_LANGUAGE 040C", {static_cast<uint8_t>(c.language), static_cast<uint8_t>(c.language >> 8)}},
    };
    // For French, the launcher's own, the list is empty, so no KEL_TEXTS is written.
    for (uint16_t id : c.texts) {
      char key[24];
      std::snprintf(key, sizeof key, "KEL_TEXTS %04X", id);
      expected[key] = TextsResourceData(*LanguageById(id));
    }
    // Comparing whole maps also proves that no resource of those names is there beyond the
    // expected ones.
    EXPECT_EQ(TitleLanguageAndTexts(root_ / "Setup.exe"), expected) << c.what;

    EXPECT_NE(pack.out.find(c.shown + "launch plan: "), std::string::npos) << c.what << ": " << pack.out;
    const Outcome list = Kelpack({"list", At("Setup.exe")});
    // list's output starts with the options line, then title and language, then the plan.
    EXPECT_EQ(list.out.rfind("launcher options: --wait\n" + c.shown + "launch plan: ", 0), 0u)
        << c.what << ": " << list.out;
    const Outcome verify = Kelpack({"verify", At("Setup.exe")});
    EXPECT_NE(verify.out.find("; launcher options: --wait\n" + c.shown + "launch plan: "), std::string::npos)
        << c.what << ": " << verify.out;
  }
  // An archive alone has neither.
  ASSERT_EQ(Kelpack({"pack", At("product"), "-o", At("payload.bin")}).status, 0);
  // An archive alone shows no title in list and no language in verify.
  EXPECT_EQ(Kelpack({"list", At("payload.bin")}).out.find("title:"), std::string::npos);
  EXPECT_EQ(Kelpack({"verify", At("payload.bin")}).out.find("language:"), std::string::npos);
}

// Without --title the launcher is titled with what the publisher gave already, never with the stamp's
// title, which names the launcher's maker rather than the product.
TEST_F(KelpackTest, ALaunchersDefaultTitleIsMadeOfWhatThePublisherGave) {
  WriteFile(root_ / "stub.exe", pe_images::LauncherStub(false, {}, kStubReadsTitleAndTexts | kStubReadsTrees));
  struct Case {
    const char* what;
    Arguments options;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::string output;
    std::u16string title;
  } const cases[] = {
      {"the product's name and version", {"--product-name", "Dravix", "--product-version", "1.0"},
       {{"setup.ist", SetupInformation("Kelvin")}, {"install.exe", {'M', 'Z'}}}, "Setup.exe", u"Dravix 1.0"},
      {"the product's name alone", {"--product-name", "Dravix d\xC3\xA9mo", "--company", "Virelo"},
       {{"setup.ist", SetupInformation("Kelvin")}, {"install.exe", {'M', 'Z'}}}, "Setup.exe", u"Dravix d\u00E9mo"},
      {"the product the setup-information file names", {"--product-version", "1.0"},
       {{"setup.ist", SetupInformation("Kelvin Tools 2.0 \x80")}, {"install.exe", {'M', 'Z'}}}, "Setup.exe",
       u"Kelvin Tools 2.0 \u20AC"},
      {"the launcher file's name", {}, {{"AutoInst_setup.exe", {'M', 'Z'}}}, "Dravix-1.0-Setup.exe",
       u"Dravix-1.0-Setup"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "product");
    fs::create_directories(root_ / "product");
    for (const auto& [name, data] : c.files) WriteFile(root_ / "product" / name, data);
    Arguments arguments = {"pack", At("product"), "-o", At(c.output), "--stub", At("stub.exe")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome pack = Kelpack(arguments);
    ASSERT_EQ(pack.status, 0) << c.what << ": " << pack.err;
    // operator[] adds an empty entry when none is there, so a missing title compares as no bytes
    // and fails.
    EXPECT_EQ(TitleLanguageAndTexts(root_ / c.output)["KEL_TITLE 040C"], Utf16Bytes(c.title)) << c.what;
    const Outcome list = Kelpack({"list", At(c.output)});
    // list shows the title converted back to text, so the comparison goes through TitleText.
    EXPECT_NE(list.out.find("title: " + TitleText(c.title) + "\n"), std::string::npos) << c.what << ": " << list.out;
    // The stamp's title never shows.
    EXPECT_EQ(list.out.find("Virelo Informatique. Dravix"), std::string::npos) << c.what;
  }
}

// A launcher of a stub that reads neither keeps the stub's ways: the stamp's title, French.
TEST_F(KelpackTest, AStubThatReadsNoTitleGetsNoneAndItsLaunchersAreShownAsTheyAre) {
  // The stamp's bytes are put into the stub as a DATA resource of type 10, where pack can find the
  // stamp's title to report.
  const std::vector<uint8_t> stamp(kProgramStamp, kProgramStamp + sizeof kProgramStamp);
  WriteFile(root_ / "older stub.exe",
            pe_images::LauncherStub(false, {{ResourceId::Number(10), ResourceId::Name("DATA"), 0, 0, stamp}},
                                    std::nullopt));
  WriteFile(root_ / "product" / "setup.ist", SetupInformation("Kelvin Tools 2.0"));
  WriteFile(root_ / "product" / "install.exe", {'M', 'Z'});
  // --product-name is accepted for such a stub. Only --title and --language are refused for it,
  // and the launcher still gets no title resource.
  const Outcome pack = Kelpack({"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("older stub.exe"),
                                "--product-name", "Dravix", "--runs"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_TRUE(TitleLanguageAndTexts(root_ / "Setup.exe").empty());
  const std::string shown = "title: Virelo Informatique. Dravix 1.0a (the stamp's: the launcher has no title of its "
                            "own)\nlanguage: fr (the launcher's own: it has no language choice)\n";
  EXPECT_NE(pack.out.find(shown), std::string::npos) << pack.out;
  EXPECT_EQ(Kelpack({"list", At("Setup.exe")}).out.rfind(shown, 0), 0u);
  // verify shows title and language after its decoding line.
  EXPECT_NE(Kelpack({"verify", At("Setup.exe")}).out.find("decoding\n" + shown), std::string::npos);

  // One whose stamp kelpack cannot find still says whose title it shows.
  WriteFile(root_ / "older stub.exe", pe_images::LauncherStub(false, {}, std::nullopt));
  ASSERT_EQ(Kelpack({"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("older stub.exe"), "--runs"}).status,
            0);
  // With no stamp found, list still says the title is the stamp's.
  EXPECT_NE(Kelpack({"list", At("Setup.exe")}).out.find("title: the stamp's (the launcher has no title of its own)\n"),
            std::string::npos);
}

TEST_F(KelpackTest, ProgressOnATerminalOnlyAndQuietShowsOnlyErrors) {
  WriteFile(root_ / "product" / "a.txt", sample_data::EnglishLikeText(3000));
  WriteFile(root_ / "product" / "b.bin", sample_data::BinaryLike(5000));
  // Packed without a terminal, this is the reference the archives made with one are compared with.
  ASSERT_EQ(Kelpack({"pack", "-o", At("plain.bin"), At("product"), "--runs"}).status, 0);

  const Outcome pack = Kelpack({"pack", "-o", At("shown.bin"), At("product"), "--runs"}, SlowTerminal());
  ASSERT_EQ(pack.status, 0) << pack.err;
  // 3000 + 5000 = 8000 bytes, and 8000 / 1024 = 7.8125, shown as 7.8 KiB for both the count and
  // the total.
  EXPECT_NE(pack.err.find("\rpacking 2/2 files, 7.8 KiB/7.8 KiB"), std::string::npos) << pack.err;
  // The last character is a carriage return: the progress line was blanked and nothing followed it
  // on err.
  EXPECT_EQ(pack.err.back(), '\r') << "the line is erased before the summary";
  EXPECT_NE(pack.out.find("Packed 2 files"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(root_ / "shown.bin"), ReadWholeFile(root_ / "plain.bin")) << "the archive is the same";

  const Outcome extract = Kelpack({"extract", At("shown.bin"), "-C", At("out")}, SlowTerminal());
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_NE(extract.err.find("\rextracting 2/2 files, 7.8 KiB/7.8 KiB"), std::string::npos) << extract.err;
  EXPECT_EQ(extract.err.back(), '\r');
  // Each extracted file's path is told on out, as the progress line is on err.
  EXPECT_NE(extract.out.find("b.bin\n"), std::string::npos) << extract.out;

  // Both spellings are checked. With either, pack and extract print nothing at all, yet write the
  // same archive and the files.
  for (const char* quiet : {"--quiet", "-q"}) {
    const Outcome quietPack = Kelpack({"pack", quiet, "-o", At("quiet.bin"), At("product"), "--runs"}, SlowTerminal());
    EXPECT_EQ(quietPack.status, 0) << quietPack.err;
    EXPECT_EQ(quietPack.out + quietPack.err, "") << quiet;
    EXPECT_EQ(ReadWholeFile(root_ / "quiet.bin"), ReadWholeFile(root_ / "plain.bin"));
    // -q comes after the archive's name here, so option order does not matter to extract.
    const Outcome quietExtract = Kelpack({"extract", At("quiet.bin"), quiet, "-C", At("quiet")}, SlowTerminal());
    EXPECT_EQ(quietExtract.status, 0) << quietExtract.err;
    EXPECT_EQ(quietExtract.out + quietExtract.err, "") << quiet;
    EXPECT_TRUE(fs::exists(root_ / "quiet" / "b.bin"));
  }

  // Even quiet, an error is printed.
  const Outcome missing = Kelpack({"pack", "--quiet", "-o", At("x.bin"), At("missing")}, SlowTerminal());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing does not exist"), std::string::npos) << "errors still print";
  std::vector<uint8_t> damaged = ReadWholeFile(root_ / "plain.bin");
  // Flipping the last byte damages b.bin, the second and last entry, which extract reports as a
  // checkword mismatch for entry 1.
  damaged.back() ^= 1;
  WriteFile(root_ / "damaged.bin", damaged);
  const Outcome bad = Kelpack({"extract", "-q", At("damaged.bin"), "-C", At("bad")}, SlowTerminal());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("kelpack extract: entry 1 (b.bin): the checkword does not match\n"), std::string::npos)
      << bad.err;
}

TEST_F(KelpackTest, VersionIsOneLine) {
  const Outcome version = Kelpack({"--version"});
  EXPECT_EQ(version.status, 0);
  // "kelpack 1.0\n": a number of two parts or more, digits between dots.
  const std::string prefix = "kelpack ";
  ASSERT_TRUE(version.out.starts_with(prefix) && version.out.ends_with("\n")) << version.out;
  // The version number is what lies between "kelpack " and the final newline.
  const std::string number = version.out.substr(prefix.size(), version.out.size() - prefix.size() - 1);
  EXPECT_NE(number.find('.'), std::string::npos) << number;
  EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
  // No two dots in a row, and none at either end, so no part of the number is empty.
  EXPECT_EQ(number.find(".."), std::string::npos) << number;
  EXPECT_TRUE(!number.starts_with(".") && !number.ends_with(".")) << number;
  EXPECT_EQ(version.err, "");
}

}  // namespace
