#include "launcher/launch_plan.h"

#include "archive/compress_error.h"
#include "archive/memory_block.h"
#include "archive/tree_payload.h"
#include "support/code_page_1252.h"
#include "support/file_names.h"
#include "support/text_utilities.h"

namespace {

constexpr char kAutoInstallPrefix[] = "AutoInst_";
constexpr int kAutoInstallPrefixLength = sizeof kAutoInstallPrefix - 1;
// The data of an entry is followed by this many zero bytes in its buffer, so a value at the very end
// of the data ends there.
constexpr int32_t kDataSlack = 10;

bool IsAutoInstallName(const char* ansi) {
  return TextEqualN(kAutoInstallPrefixLength, ansi, kAutoInstallPrefix) && TextFind(ansi, ".exe", false, 0) != 0;
}

bool IsAutoInstallEntry(const char* name) { return IsAutoInstallName(name) && IsPlainFileName(name); }

// The "Install=" value of a setup-information file's data (dataSize bytes in a zero-filled block at least
// kDataSlack bytes larger) into productName; left empty when the key is absent.
void ReadInstallValue(const CtMem& block, int32_t dataSize, char* productName) {
  const char* data = reinterpret_cast<const char*>(block.data());
  const char* value = TextAfter(data, "Install=", false, dataSize);
  if (!value) return;
  const char* const end = data + block.size();
  int32_t length = 0;
  while (length < kPlanNameSize - 1 && value + length < end && static_cast<unsigned char>(value[length]) >= 32) {
    productName[length] = value[length];
    ++length;
  }
  productName[length] = 0;
}

// Reads the "Install=" value of the setup-information entry `index` into productName; leaves it empty
// when the key is absent, or when no buffer can be had for the entry's data.
void ReadProductName(const PayloadArchive& archive, const ArchiveEntry& entry, int32_t index, int32_t dataSize,
                     char* productName) {
  if (dataSize < 0 || dataSize > INT32_MAX - kDataSlack) return;
  CtMem block(dataSize + kDataSlack);
  if (!block.data()) return;
  archive.ReadFound(entry, index, nullptr, 0, nullptr, 0, block.data(), &dataSize);
  ReadInstallValue(block, dataSize, productName);
}

// The same for an inline file of a tree.
void ReadInlineProductName(const TreeFile& file, char* productName) {
  if (file.size > static_cast<uint64_t>(INT32_MAX - kDataSlack)) return;
  const int32_t size = static_cast<int32_t>(file.size);
  CtMem block(size + kDataSlack);
  if (!block.data()) return;
  for (int32_t i = 0; i < size; ++i) block.data()[i] = file.inlineData[i];
  ReadInstallValue(block, size, productName);
}

// The scan over a tree's files at its top. Names are UTF-8; the tests read them in code page 1252.
void ScanTree(const TreePayload& tree, int32_t opened, LaunchPlan& plan) {
  plan.damaged = opened != CT_OK;
  if (plan.damaged && tree.index().FileCount() == 0) return;
  char ansi[kAutoInstallNameSize];
  TreeIndex::Files files(tree.index());
  TreeFile file;
  while (files.Next(&file)) {
    if (file.parent != 0) continue;
    TreeNameAnsi(file.name, file.nameBytes, ansi, kAutoInstallNameSize);
    if (IsAutoInstallName(ansi)) {
      for (uint32_t i = 0; i < file.nameBytes; ++i) plan.autoInstallName[i] = static_cast<char>(file.name[i]);
      plan.autoInstallName[file.nameBytes] = 0;
    }
    if (plan.productName[0] == 0 && file.inlineData && TextFind(ansi, ".ist", false, 0) != 0)
      ReadInlineProductName(file, plan.productName);
  }
}

}  // namespace

LaunchPlan ScanPayload(const PayloadArchive& archive) {
  LaunchPlan plan{};
  plan.archive = archive;
  if (IsTreeArchive(archive)) {
    TreePayload tree;
    ScanTree(tree, tree.Open(archive), plan);
    return plan;
  }
  EntryWalk walk(archive);
  ArchiveEntry entry;
  while (walk.Next(&entry) == EntryState::kPresent) {
    int32_t dataSize = 0;
    if (!archive.ReadFound(entry, walk.Index(), plan.entryName, kEntryNameSize, nullptr, 0, nullptr, &dataSize))
      break;
    if (IsAutoInstallEntry(plan.entryName)) AnsiToUtf8Text(plan.entryName, plan.autoInstallName, kAutoInstallNameSize);
    if (plan.productName[0] == 0 && TextFind(plan.entryName, ".ist", false, 0) != 0)
      ReadProductName(archive, entry, walk.Index(), dataSize, plan.productName);
  }
  return plan;
}

LaunchPlan ScanTreePlan(const TreePayload& tree, int32_t opened) {
  LaunchPlan plan{};
  ScanTree(tree, opened, plan);
  return plan;
}
