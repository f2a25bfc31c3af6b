// kelpack pack of folder trees, as publishers run it on Linux: the tree read back as the launcher reads
// it, links followed, and every tree Windows could not hold refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/compress_error.h"
#include "archive/tree_payload.h"
#include "encoder/testing/sample_data.h"
#include "image/launcher_image.h"
#include "image/testing/pe_images.h"
#include "kelpack/commands.h"
#include "kelpack/testing/kelpack_run.h"
#include "kelpack/testing/tree_reader.h"
#include "support/file_io.h"
#include "support/sha256.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture giving each test its own folder under the system temp folder, named after the test, so
// tests never share files; SetUp creates the "product" tree that every test packs.
class PackTreeTest : public ::testing::Test {
 protected:
  // The folder is removed before being made, so files left by an earlier run that stopped before
  // TearDown cannot end up in this run's tree.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kelpack-tree-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "product");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Builds the path text once for both the kelpack argument and the expected messages, so the
  // sentences kelpack prints can be compared byte for byte with what the test typed.
  std::string At(const std::string& relative) const { return PathText(root_ / PathFromArgument(relative)); }

  fs::path root_;
};

TEST_F(PackTreeTest, AFolderTreeIsPackedAsItIsWithItsLinksFollowed) {
  // Dokumenty/Zażółć/日本語
  const std::string deep = "Dokumenty/Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
  // Files of the tree, keyed by the path they should have inside the archive; the zero-length file
  // checks that an empty entry survives packing with its time.
  const std::map<std::string, Bytes> own = {
      {"setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'X', '\r', '\n'}},
      {"bin/app.dll", sample_data::BinaryLike(70000)},
      {deep + "/plik.txt", sample_data::EnglishLikeText(30000)},
      {"bin/empty.dat", {}},
  };
  for (const auto& [path, data] : own) WriteFile(root_ / "product" / PathFromArgument(path), data);
  // "logs" holds nothing, so it can only reach the archive as an empty folder; the folder list at
  // the end expects it.
  fs::create_directories(root_ / "product" / "logs");
  // A link to a file outside the tree, and one to a folder outside it, as Debian's Python library has.
  WriteFile(root_ / "elsewhere" / "shared.txt", sample_data::EnglishLikeText(5000, 3));
  WriteFile(root_ / "elsewhere" / "lib" / "x.dat", sample_data::Mixed(20000));
  // The target gets a time unlike the others, so the check further down can tell the target's time
  // from the link's own.
  SetLastWriteFiletime(root_ / "elsewhere" / "shared.txt", 130000000000000000ull);
  // The link's text is relative and resolves from product/bin, two levels up to root_/elsewhere,
  // so the target sits outside the tree.
  fs::create_symlink("../../elsewhere/shared.txt", root_ / "product" / "bin" / "shared.txt");
  // An absolute link to a folder: its contents must appear under lib/ as if lib were a real
  // folder.
  fs::create_directory_symlink(root_ / "elsewhere" / "lib", root_ / "product" / "lib");
  // A file named on its own goes at the top, beside the folder's contents.
  WriteFile(root_ / "readme.txt", {'r'});
  // The output inside the tree is never packed, even when it is there from an earlier run.
  WriteFile(root_ / "product" / "payload.bin", {'o', 'l', 'd'});

  // The tree is named as "product/" and the output lies inside it; the expected folder list shows
  // the folder's contents go at the top, without "product" itself.
  const Outcome pack = Kelpack({"pack", At("product/"), At("readme.txt"), "-o", At("product/payload.bin")});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  // rfind from position 0 is a prefix check. The counts work out as 4 own files plus shared.txt,
  // x.dat and readme.txt, which gives 7. The folders are Dokumenty, its two nested folders, bin,
  // lib and logs, which gives 6. The bytes are 11+70000+30000+0+5000+20000+1 = 125012, with the
  // 3-byte old payload.bin not counted.
  EXPECT_EQ(pack.out.rfind("Packed 7 files in 6 folders (125012 bytes) into " + At("product/payload.bin") + " (", 0),
            0u)
      << pack.out;
  // The compressed size depends on the encoder, so only the end of the sentence after it is
  // checked.
  EXPECT_NE(pack.out.find(" bytes, a tree)\n"), std::string::npos) << pack.out;

  const Bytes archive = ReadWholeFile(root_ / "product" / "payload.bin");
  TreePayload tree;
  // The archive is read back through TreePayload, which is the path the launcher reads it by,
  // rather than through anything kelpack's writer shares.
  ASSERT_EQ(tree.Open({archive.data(), static_cast<int32_t>(archive.size())}), CT_OK);
  TreeReader reader(tree.index());
  ASSERT_EQ(tree.ReadFiles(reader), CT_OK);

  // Each link's archive path maps to the file it leads to, so its bytes and time are compared with
  // the target's, not the link's.
  std::map<std::string, fs::path> expected = {{"bin/shared.txt", root_ / "elsewhere" / "shared.txt"},
                                              {"lib/x.dat", root_ / "elsewhere" / "lib" / "x.dat"},
                                              {"readme.txt", root_ / "readme.txt"}};
  for (const auto& [path, data] : own) expected[path] = root_ / "product" / PathFromArgument(path);
  // Equal counts, together with each expected path being found, mean nothing else was packed; in
  // particular the old payload.bin stayed out.
  ASSERT_EQ(reader.files.size(), expected.size());
  for (const auto& [path, source] : expected) {
    ASSERT_TRUE(reader.files.count(path)) << path;
    EXPECT_EQ(reader.files[path].bytes, ReadWholeFile(source)) << path;
    EXPECT_EQ(reader.files[path].time, LastWriteFiletime(source)) << path;
  }
  EXPECT_EQ(reader.files["bin/shared.txt"].time, 130000000000000000ull) << "the time of the file the link leads to";
  // The order of folders in the archive is not part of what is checked, so it is sorted before
  // comparing. Byte order puts the upper-case "Dokumenty" entries ahead of "bin".
  std::sort(reader.folders.begin(), reader.folders.end());
  EXPECT_EQ(reader.folders, (std::vector<std::string>{"Dokumenty", "Dokumenty/Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", deep,
                                                       "bin", "lib", "logs"}))
      << "the empty folder kept, the folder's own name left out";
}

// A launcher whose payload is cut into volumes: its own file from the payload's start, then each volume
// beside it, are byte for byte the archive kelpack writes alone; no file is larger than asked, and every
// block is bound to the image by its digest. A volume beside the launcher from an earlier run is replaced.
TEST_F(PackTreeTest, APayloadInVolumesIsTheArchiveCutIntoFilesOfWholeBlocks) {
  // A stub declaring that it reads trees and a payload tail, so kelpack may append the payload and
  // split it into volumes.
  WriteFile(root_ / "stub.exe",
            pe_images::LauncherStub(true, {}, kStubReadsTitleAndTexts | kStubReadsTrees | kStubReadsTail));
  WriteFile(root_ / "product" / "setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'X', '\r', '\n'});
  WriteFile(root_ / "product" / "install.exe", {'M', 'Z'});
  WriteFile(root_ / "product" / "docs" / "readme.txt", sample_data::EnglishLikeText(3000));
  WriteFile(root_ / "product" / "docs" / "licence.txt", sample_data::EnglishLikeText(2000, 5));
  // 25 MiB of random bytes hardly compress, so the archive passes 8 MiB several times and has to
  // be cut into volumes.
  WriteFile(root_ / "product" / "data" / "model.bin", sample_data::RandomBytes(25 << 20, 7));
  // A leftover second volume with other content, which the pack must replace.
  WriteFile(root_ / "Dravix-Setup-2.kel", {'o', 'l', 'd'});
  // 8 << 20 is 8388608 bytes, the most any file may hold, the launcher included.
  constexpr uint64_t kVolumeSize = 8 << 20;

  // The same "--threads 2" is given to both packs, because the comparison at the end needs the two
  // archives to be byte for byte equal.
  const Outcome pack = Kelpack({"pack", At("product"), "-o", At("Dravix-Setup.exe"), "--stub", At("stub.exe"),
                                "--volume-size", "8M", "--threads", "2"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  // Four volumes in all: the launcher carries the first, and the three named files carry the rest.
  EXPECT_NE(pack.out.find(" bytes, a tree, a launcher with its payload after its image) and 3 volumes beside it: "
                          "Dravix-Setup-2.kel, Dravix-Setup-3.kel, Dravix-Setup-4.kel\n"),
            std::string::npos)
      << pack.out;
  const Outcome alone = Kelpack({"pack", At("product"), "-o", At("payload.kel"), "--threads", "2", "-q"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  const Bytes archive = ReadWholeFile(root_ / "payload.kel");

  const Bytes launcher = ReadWholeFile(root_ / "Dravix-Setup.exe");
  // LauncherTail reads the payload tail from the launcher's bytes: where the payload starts, the
  // block size, each volume's name and size, and the block digests.
  const std::optional<PayloadTail> tail = LauncherTail(launcher);
  ASSERT_TRUE(tail);
  ASSERT_EQ(tail->volumes.size(), 4u);
  EXPECT_LE(launcher.size(), kVolumeSize);
  Bytes joined;
  size_t blocks = 0;
  for (size_t k = 0; k < tail->volumes.size(); ++k) {
    const TailVolume& volume = tail->volumes[k];
    // The first volume is the part of the launcher from the payload's start to its end; every
    // other volume is read from the file named in the tail.
    const Bytes bytes = k == 0 ? Bytes(launcher.begin() + static_cast<ptrdiff_t>(tail->start), launcher.end())
                               : ReadWholeFile(root_ / fs::path(volume.name));
    EXPECT_EQ(bytes.size(), volume.size) << "volume " << k + 1;
    EXPECT_LE(bytes.size(), kVolumeSize) << "volume " << k + 1;
    // Blocks are cut afresh from each volume's start, and the last one may be short. "blocks"
    // keeps counting across volumes, because the digests form one list for the whole payload.
    for (size_t from = 0; from < bytes.size(); from += tail->blockSize, ++blocks) {
      Sha256 sha;
      sha.Add(bytes.data() + from, std::min<size_t>(tail->blockSize, bytes.size() - from));
      uint8_t digest[kTailDigestSize];
      sha.Finish(digest);
      // Stops before reading past the digest list if the tail holds fewer digests than there are
      // blocks.
      ASSERT_LE((blocks + 1) * kTailDigestSize, tail->digests.size());
      EXPECT_TRUE(std::equal(digest, digest + kTailDigestSize, tail->digests.begin() + blocks * kTailDigestSize))
          << "volume " << k + 1 << ", bytes " << from;
    }
    joined.insert(joined.end(), bytes.begin(), bytes.end());
  }
  // Holds exactly one digest per block, with no digests left over.
  EXPECT_EQ(blocks * kTailDigestSize, tail->digests.size());
  EXPECT_TRUE(joined == archive) << "the volumes, one after the other, are the archive";  // no diff of megabytes
  // Four volumes were expected, so a fifth file would mean the cut went wrong.
  EXPECT_FALSE(fs::exists(root_ / "Dravix-Setup-5.kel"));
  // No temporary ".kelpack-" file is left beside the outputs once the pack succeeds.
  for (const fs::directory_entry& entry : fs::directory_iterator(root_))
    EXPECT_EQ(entry.path().filename().string().find(".kelpack-"), std::string::npos) << entry.path();
}

// A volume goes over whatever is at its path, and so is refused where it would replace one of the files
// packed, before anything is written. The launcher itself is left out of its files.
TEST_F(PackTreeTest, AVolumeIsNeverWrittenOverAFilePacked) {
  WriteFile(root_ / "stub.exe",
            pe_images::LauncherStub(true, {}, kStubReadsTitleAndTexts | kStubReadsTrees | kStubReadsTail));
  WriteFile(root_ / "product" / "setup.ist", {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'X', '\r', '\n'});
  WriteFile(root_ / "product" / "install.exe", {'M', 'Z'});
  // 4 MiB of random data with a 5M volume size gives a launcher plus one volume, named Setup-2.kel
  // in the launcher's folder, which here is the tree itself.
  WriteFile(root_ / "product" / "data.bin", sample_data::RandomBytes(4 << 20, 3));
  const Bytes old = sample_data::RandomBytes(1 << 20, 5);
  // Random content that the checks below compare against, to show the packed file was left
  // untouched.
  WriteFile(root_ / "product" / "Setup-2.kel", old);

  const Outcome pack = Kelpack({"pack", At("product"), "-o", At("product/Setup.exe"), "--stub", At("stub.exe"),
                                "--volume-size", "5M", "-q"});
  EXPECT_EQ(pack.status, 1);
  EXPECT_EQ(pack.err, "kelpack pack: " + At("product/Setup-2.kel") +
                          " is one of the files packed, and a volume of the launcher goes there; write the launcher "
                          "into another folder, or move the file away\n");
  // The refusal comes before any writing, so the packed file, the launcher and any temporary file
  // are all absent or unchanged.
  EXPECT_EQ(ReadWholeFile(root_ / "product" / "Setup-2.kel"), old);
  EXPECT_FALSE(fs::exists(root_ / "product" / "Setup.exe"));
  for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "product"))
    EXPECT_EQ(entry.path().filename().string().find(".kelpack-"), std::string::npos) << entry.path();

  // The same tree with the launcher written beside it: Setup-2.kel now goes into root_, so the
  // file inside product is simply packed.
  const Outcome beside = Kelpack({"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("stub.exe"),
                                  "--volume-size", "5M"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_NE(beside.out.find(") and 1 volume beside it: Setup-2.kel\n"), std::string::npos) << beside.out;
}

// Each refusal: exit status 1, one sentence naming the path as typed, and no output.
TEST_F(PackTreeTest, WhatWindowsCannotHoldIsRefusedNamingItsPath) {
  // Returns a deferred writer, so each case builds its entry only after the loop has reset the
  // tree.
  const auto file = [this](const std::string& path) {
    return [this, path] { WriteFile(root_ / "product" / PathFromArgument(path), {'x'}); };
  };
  // Also deferred; bin is made first because each link lives there, and the target text is
  // resolved from the link's own folder.
  const auto link = [this](const std::string& target, const std::string& path) {
    return [this, target, path] {
      fs::create_directories(root_ / "product" / "bin");
      fs::create_symlink(target, root_ / "product" / path);
    };
  };
  // "what" labels a failure, "make" adds the one faulty entry, "options" are extra pack arguments,
  // and "message" is the sentence expected after "kelpack pack: ".
  struct Case {
    const char* what;
    std::function<void()> make;
    Arguments options;
    std::string message;
  } const cases[] = {
      {"a device name", file("bin/CON.txt"), {},
       "the name of " + At("product/bin/CON.txt") +
           " is a Windows device name (CON, NUL, COM1...), which Windows opens instead of a file"},
      {"a trailing dot", file("notes."), {},
       "the name of " + At("product/notes.") + " ends in a blank or a dot, which Windows drops"},
      {"a folder with a trailing blank", file("old /a.txt"), {},
       "the name of " + At("product/old ") + " ends in a blank or a dot, which Windows drops"},
      {"a colon", file("a:b.txt"), {},
       "the name of " + At("product/a:b.txt") + " holds the character :, which Windows refuses in names"},
      {"a backslash", file("bin/a\\b.txt"), {},
       "the name of " + At("product/bin/a\\b.txt") + " holds the character \\, which Windows refuses in names"},
      {"a control character", file("tab\there.txt"), {},
       "the name of " + At("product/tab\there.txt") + " holds a control character (U+0009), which Windows refuses "
                                                       "in names"},
      {"a name that is not UTF-8", file("caf\xE9.txt"), {},
       "the name of " + At("product/caf\xE9.txt") + " is not UTF-8 text, the only encoding kelpack takes names in"},
      {"folders that differ in case",
       [&] {
         // The two folders hold different files, so no path repeats; only the names, once case is
         // ignored, clash.
         file("Docs/a.txt")();
         file("docs/b.txt")();
       },
       {}, At("product/Docs") + " and " + At("product/docs") + " would be one folder on Windows, whose names ignore "
                                                                "case"},
      {"files that differ in case beyond ASCII",
       [&] {
         // These names match only under case folding that covers letters outside ASCII, so folding
         // A to Z alone would miss the clash.
         file("\xC5\x81\xC3\x93" "D\xC5\xB9.txt")();  // ŁÓDŹ.txt
         file("\xC5\x82\xC3\xB3" "d\xC5\xBA.txt")();  // łódź.txt
       },
       {}, At("product/\xC5\x81\xC3\x93" "D\xC5\xB9.txt") + " and " + At("product/\xC5\x82\xC3\xB3" "d\xC5\xBA.txt") +
               " would be one file on Windows, whose names ignore case"},
      {"a link to nothing", link("../nowhere", "bin/gone"), {},
       At("product/bin/gone") + " is a symbolic link to nothing"},
      {"a link to a folder that holds it", link("..", "bin/up"), {},
       At("product/bin/up") + " is a symbolic link to " + PathText(fs::canonical(root_ / "product")) +
           ", a folder that holds it, so the tree would have no end"},
      {"a subfolder in kelpack 1.2's format", file("bin/app.dll"), {"--runs"},
       "cannot pack the folder " + At("product/bin") +
           ": this format unpacks into one flat folder, and the default format (without --runs, --per-file or "
           "--mode) carries folders"},
      {"a long name in kelpack 1.1's format", file(std::string(64, 'n')), {"--per-file"},
       "the name of " + At("product/" + std::string(64, 'n')) +
           " is longer than 63 bytes, the most the launcher reads"},
  };
  // Each case starts from a tree of just install.exe, so the only entry that can be refused is the
  // one c.make adds.
  for (const Case& c : cases) {
    fs::remove_all(root_ / "product");
    fs::create_directories(root_ / "product");
    WriteFile(root_ / "product" / "install.exe", {'M', 'Z'});
    c.make();
    Arguments arguments = {"pack", At("product"), "-o", At("payload.bin")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome pack = Kelpack(arguments);
    EXPECT_EQ(pack.status, 1) << c.what;
    EXPECT_EQ(pack.err, "kelpack pack: " + c.message + "\n") << c.what;
    EXPECT_EQ(pack.out, "") << c.what;
    EXPECT_FALSE(fs::exists(root_ / "payload.bin")) << c.what;
    // No partial output either, which shows the check ran before kelpack began writing.
    EXPECT_FALSE(fs::exists(root_ / "payload.bin.kelpack-partial")) << c.what;
  }
}

// A stub whose launchers unpack into one flat folder would write the tree's index and data as files; kelpack
// names the option that packs for it, and that option's payload is one it reads.
TEST_F(PackTreeTest, AStubThatReadsNoTreesIsRefusedAndTheOptionItNamesWorks) {
  // A stub of the abilities given; none: one from before KEL_STUB.
  const auto stub = [](const Bytes& abilities) {
    // Every stub carries the AUTO_IST resource; the KEL_STUB resource with its ability bytes is
    // added only when some are given, so an empty list makes a stub without it.
    std::vector<Resource> resources = {{ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0, 0, {1}}};
    if (!abilities.empty())
      resources.push_back({ResourceId::Number(10), ResourceId::Name("KEL_STUB"), 0, 0, abilities});
    return pe_images::StubLikeImage(false, resources);
  };
  // The tree is a single file at its top, with no subfolder, so the flat formats named by the
  // refusals can pack it.
  WriteFile(root_ / "product" / "AutoInst_setup.exe", {'M', 'Z'});
  const struct {
    const char* what;
    Bytes abilities;
    std::string reads;
    Arguments option;
  } cases[] = {
      {"kelpack 1.2's", {15, 0, 1, 0, 1, 0}, "runs and modes 0 to 5", {"--runs"}},
      {"kelpack 1.1's", {5, 0, 1, 0}, "modes 0 to 5", {"--per-file"}},
      {"one from before LZMA2", {}, "modes 0 to 3", {"--mode", "3"}},
  };
  // For each older stub, the default pack is refused, and then the same command with the option
  // the message names succeeds.
  for (const auto& c : cases) {
    WriteFile(root_ / "stub.exe", stub(c.abilities));
    const Arguments pack = {"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("stub.exe")};
    const Outcome refused = Kelpack(pack);
    EXPECT_EQ(refused.status, 1) << c.what;
    EXPECT_EQ(refused.err, "kelpack pack: " + At("stub.exe") + ": launchers made from this stub read " + c.reads +
                               " into one flat folder, not trees; use a current stub, or pack with " +
                               (c.option.size() == 1 ? c.option[0] : c.option[0] + " " + c.option[1]) + "\n")
        << c.what;
    EXPECT_FALSE(fs::exists(root_ / "Setup.exe")) << c.what;

    Arguments flat = pack;
    flat.insert(flat.end(), c.option.begin(), c.option.end());
    const Outcome packed = Kelpack(flat);
    EXPECT_EQ(packed.status, 0) << c.what << ": " << packed.err;
    // Removed so that the next case's check that a refused pack leaves no launcher starts with
    // none there.
    fs::remove(root_ / "Setup.exe");
  }
  // Ability bytes that differ from the first case's in one byte; with them the default pack is
  // accepted, and the summary reports a tree in a launcher.
  WriteFile(root_ / "stub.exe", stub({15, 0, 1, 0, 3, 0}));
  const Outcome current = Kelpack({"pack", At("product"), "-o", At("Setup.exe"), "--stub", At("stub.exe")});
  EXPECT_EQ(current.status, 0) << current.err;
  EXPECT_NE(current.out.find(", a tree, a launcher)"), std::string::npos) << current.out;
}

}  // namespace
