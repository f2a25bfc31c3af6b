/*
 * Builds tree indexes by hand with the testing encoder, reads them with TreeIndex::Read, then
 * walks the files with TreeIndex::Files and rebuilds each path with Path. One small tree with
 * nested, empty, non-ASCII and inline entries checks counts, byte sums, times and paths. A chain
 * of long folders checks the path limit at its edge. Each malformed index is checked against the
 * error code Read returns, and against the index holding no files afterwards.
 */
#include "archive/tree_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/compress_error.h"
#include "archive/testing/tree_index_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Item = testing_archive::HandFolder;
using File = testing_archive::HandFile;

// Each test feeds Read the bytes this returns; parents are numbered as in the index, 0 the top and
// k the k-th folder.
Bytes IndexOf(const std::vector<Item>& folders, const std::vector<File>& files) {
  return testing_archive::HandTreeIndex(folders, files);
}

// A product: bin, bin/plugins, data (empty), and files at the top and inside.
const std::vector<Item> kFolders = {{0, "bin"}, {1, "plugins"}, {0, "\xC5\x81\xC3\xB3\x64\xC5\xBA"}};  // Łódź
// Fields in order: parent folder number, name, size, time, flags, inline data. Only setup.ist is
// inline, so its 14 bytes count in FileBytes but not in RunBytes. The times go up, then down, then
// to 0 and back up, so the zigzag-coded differences take both signs.
const std::vector<File> kFiles = {
    {0, "setup.ist", 14, 0x01DB000000000000, kTreeFileInline, "Install=Dravix"},
    {0, "install.exe", 1000, 0x01DB000000000100, 0, ""},
    {1, "app.dll", 5, 0x01DA000000000000, 0, ""},  // earlier: a negative difference
    {2, "p.dll", 0, 0, 0, ""},                       // no time
    {3, "\xE8\xAA\xAC\xE6\x98\x8E.txt", 7, 9, 0, ""},  // 説明.txt
};

// 64 units hold every path of this tree; a path that does not fit comes back as a marker string,
// so the comparison fails visibly instead of reading an unwritten buffer.
std::u16string PathOf(const TreeIndex& index, const TreeFile& file) {
  char16_t out[64];
  const int32_t length = index.Path(file.parent, file.name, file.nameBytes, out, 64);
  return length < 0 ? u"<too long>" : std::u16string(out, static_cast<size_t>(length));
}

TEST(TreeIndex, ReadsFoldersFilesAndPaths) {
  const Bytes bytes = IndexOf(kFolders, kFiles);
  TreeIndex index;
  ASSERT_EQ(index.Read(bytes.data(), bytes.size()), CT_OK);
  EXPECT_EQ(index.FolderCount(), 3u);
  EXPECT_EQ(index.FileCount(), 5u);
  // RunBytes is 1000 + 5 + 0 + 7 = 1012 for the files outside the index; FileBytes adds the inline
  // 14 for 1026.
  EXPECT_EQ(index.RunBytes(), 1012u);
  EXPECT_EQ(index.FileBytes(), 1026u);
  // Folder(2) is the second folder, plugins, whose parent 1 is bin; its path bin\plugins is 3 + 1
  // + 7 = 11 units.
  EXPECT_EQ(index.Folder(2).parent, 1u);
  EXPECT_EQ(index.Folder(2).pathUnits, 11u) << "bin\\plugins";

  TreeIndex::Files files(index);
  TreeFile file;
  std::vector<std::u16string> paths;
  std::vector<uint64_t> times;
  while (files.Next(&file)) {
    paths.push_back(PathOf(index, file));
    times.push_back(file.time);
    EXPECT_EQ(file.size, kFiles[file.number].size);
    // The length the walk gives must match what Path actually writes for the same file.
    EXPECT_EQ(file.pathUnits, paths.back().size());
    // Only the inline file carries data in the index; the others come with null inlineData.
    if (file.inlineData) {
      EXPECT_EQ(std::string(file.inlineData, file.inlineData + file.size), "Install=Dravix");
    }
  }
  // The last path shows a folder name of multi-byte UTF-8 turned into one UTF-16 unit per
  // character.
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"setup.ist", u"install.exe", u"bin\\app.dll", u"bin\\plugins\\p.dll",
                                                u"\u0141\u00F3d\u017A\\\u8AAC\u660E.txt"}));
  EXPECT_EQ(times, (std::vector<uint64_t>{0x01DB000000000000, 0x01DB000000000100, 0x01DA000000000000, 0, 9}));
}

// Each folder after the first adds 255 units, a separator and 254 letters. The loop stops at 125
// folders and 31,874 units, since one more folder plus a separator and a one-unit file would pass
// the limit. The file's 125-letter name then brings the path to exactly 32,000.
TEST(TreeIndex, PathsOfAnyLengthUpToTheLimit) {
  // Folders of 254 units, nested while another one and a file fit, then a file whose path reaches the
  // limit exactly, then one unit more.
  std::vector<Item> folders;
  const std::string longName(254, 'd');
  uint32_t units = 0;
  while (units + (folders.empty() ? 254u : 255u) + 2 <= kTreePathMaxUnits) {
    units += folders.empty() ? 254 : 255;
    // Each folder's parent is the count so far, so folder k sits in folder k - 1 and the first one
    // at the top.
    folders.push_back({folders.size(), longName});
  }
  const std::string last(kTreePathMaxUnits - units - 1, 'f');
  std::vector<File> files = {{folders.size(), last, 0, 0, 0, ""}};
  Bytes bytes = IndexOf(folders, files);
  TreeIndex index;
  ASSERT_EQ(index.Read(bytes.data(), bytes.size()), CT_OK);
  TreeIndex::Files walk(index);
  TreeFile file;
  ASSERT_TRUE(walk.Next(&file));
  EXPECT_EQ(file.pathUnits, kTreePathMaxUnits);
  std::vector<char16_t> out(kTreePathMaxUnits + 1);
  EXPECT_EQ(index.Path(file.parent, file.name, file.nameBytes, out.data(), static_cast<int32_t>(out.size())),
            static_cast<int32_t>(kTreePathMaxUnits));
  // Position 254 is the separator right after the first folder's 254 letters.
  EXPECT_EQ(out[254], u'\\');
  EXPECT_EQ(out[kTreePathMaxUnits], 0);
  // Path returns -1 as soon as the length exceeds size - 1.
  EXPECT_EQ(index.Path(file.parent, file.name, file.nameBytes, out.data(), static_cast<int32_t>(kTreePathMaxUnits)), -1)
      << "no room for the terminator";

  // One more letter makes the path 32,001 units, which Read refuses for the whole index rather
  // than leaving it to Path.
  files[0].name += "f";
  bytes = IndexOf(folders, files);
  EXPECT_EQ(index.Read(bytes.data(), bytes.size()), CT_ERR_TREE_PATH);
}

// An index with no folders and no files reads, and so do folders holding no files; the second Read
// on the same object replaces the first result.
TEST(TreeIndex, EmptyIndexAndEmptyFolders) {
  Bytes bytes = IndexOf({}, {});
  TreeIndex index;
  ASSERT_EQ(index.Read(bytes.data(), bytes.size()), CT_OK);
  EXPECT_EQ(index.FileCount(), 0u);
  bytes = IndexOf({{0, "empty"}, {1, "deeper"}}, {});
  ASSERT_EQ(index.Read(bytes.data(), bytes.size()), CT_OK);
  EXPECT_EQ(index.FolderCount(), 2u);
}

// Each malformed index, named by its code; nothing read outside the bytes (the sanitizers would tell).
TEST(TreeIndex, EveryFaultNamed) {
  // The good encoding is cut at fixed points for the truncation cases below.
  const Bytes good = IndexOf(kFolders, kFiles);
  // Each spoiled index starts from the good tree and changes one field before encoding, so its
  // fault is the only one in it.
  const auto spoiled = [&](const std::function<void(std::vector<Item>&, std::vector<File>&)>& change) {
    std::vector<Item> folders = kFolders;
    std::vector<File> files = kFiles;
    change(folders, files);
    return IndexOf(folders, files);
  };
  const struct {
    const char* what;
    Bytes bytes;
    int32_t error;
  } cases[] = {
      {"empty", {}, CT_ERR_TREE_VERSION},
      {"version 2", {2, 0, 0}, CT_ERR_TREE_VERSION},
      {"counts cut", {1, 0}, CT_ERR_TREE_CUT},
      {"a count beyond the index", {1, 0x90, 0x4E, 0}, CT_ERR_TREE_CUT},
      {"a number of 11 bytes", {1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 0}, CT_ERR_TREE_NUMBER},
      {"a number above 2^64 - 1", {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0}, CT_ERR_TREE_NUMBER},
      {"a needless last byte 0", {1, 0x80, 0x00, 0}, CT_ERR_TREE_NUMBER},
      {"a folder in itself", spoiled([](auto& d, auto&) { d[0].parent = 1; }), CT_ERR_TREE_PARENT},
      {"a folder in a later one", spoiled([](auto& d, auto&) { d[1].parent = 3; }), CT_ERR_TREE_PARENT},
      {"a file in no folder", spoiled([](auto&, auto& f) { f[2].parent = 4; }), CT_ERR_TREE_PARENT},
      {"a folder named ..", spoiled([](auto& d, auto&) { d[1].name = ".."; }), CT_ERR_TREE_NAME},
      {"a file named with a path", spoiled([](auto&, auto& f) { f[1].name = "..\\evil.dll"; }), CT_ERR_TREE_NAME},
      {"a drive", spoiled([](auto&, auto& f) { f[1].name = "C:"; }), CT_ERR_TREE_NAME},
      {"a stream", spoiled([](auto&, auto& f) { f[1].name = "install.exe:evil"; }), CT_ERR_TREE_NAME},
      {"a device", spoiled([](auto& d, auto&) { d[0].name = "NUL"; }), CT_ERR_TREE_NAME},
      {"not UTF-8", spoiled([](auto&, auto& f) { f[4].name = "\xC0\xAF"; }), CT_ERR_TREE_NAME},
      {"an empty name", spoiled([](auto&, auto& f) { f[0].name = ""; }), CT_ERR_TREE_NAME},
      {"an unknown flag", spoiled([](auto&, auto& f) { f[1].flags = 2; }), CT_ERR_TREE_FLAGS},
      {"inline data cut", spoiled([](auto&, auto& f) { f[0].inlineData.pop_back(); }), CT_ERR_TREE_CUT},
      {"a size that overflows", spoiled([](auto&, auto& f) { f[1].size = UINT64_MAX; }), CT_ERR_TREE_NUMBER},
      {"bytes after the inline data", spoiled([](auto&, auto& f) { f[0].inlineData += "x"; }), CT_ERR_TREE_TRAILING},
      {"a name cut", Bytes(good.begin(), good.begin() + 8), CT_ERR_TREE_CUT},
      {"the flags cut", Bytes(good.begin(), good.end() - 19), CT_ERR_TREE_CUT},
  };
  for (const auto& c : cases) {
    const Bytes bytes = c.bytes;  // exactly its size, so a read beyond is caught
    TreeIndex index;
    EXPECT_EQ(index.Read(bytes.data(), bytes.size()), c.error) << c.what;
    // A failed Read leaves the index empty, whichever check failed.
    EXPECT_EQ(index.FileCount(), 0u) << c.what;
  }
}

}  // namespace
