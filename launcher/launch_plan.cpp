#include "launcher/launch_plan.h"

#include "archive/memory_block.h"
#include "support/file_names.h"
#include "support/text_utilities.h"

namespace {

constexpr char kAutoInstallPrefix[] = "AutoInst_";
constexpr int kAutoInstallPrefixLength = sizeof kAutoInstallPrefix - 1;
// The data of an entry is followed by this many zero bytes in its buffer, so a value at the very end
// of the data ends there.
constexpr int32_t kDataSlack = 10;

bool IsAutoInstallEntry(const char* name) {
  return TextEqualN(kAutoInstallPrefixLength, name, kAutoInstallPrefix) && TextFind(name, ".exe", false, 0) != 0 &&
         IsPlainFileName(name);
}

// Reads the "Install=" value of the setup-information entry `index` into productName; leaves it empty
// when the key is absent, or when no buffer can be had for the entry's data.
void ReadProductName(const PayloadArchive& archive, const ArchiveEntry& entry, int32_t index, int32_t dataSize,
                     char* productName) {
  if (dataSize < 0 || dataSize > INT32_MAX - kDataSlack) return;
  CtMem block(dataSize + kDataSlack);
  if (!block.data()) return;
  archive.ReadFound(entry, index, nullptr, 0, nullptr, 0, block.data(), &dataSize);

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

}  // namespace

LaunchPlan ScanPayload(const PayloadArchive& archive) {
  LaunchPlan plan{};
  plan.archive = archive;
  EntryWalk walk(archive);
  ArchiveEntry entry;
  while (walk.Next(&entry) == EntryState::kPresent) {
    int32_t dataSize = 0;
    if (!archive.ReadFound(entry, walk.Index(), plan.entryName, kEntryNameSize, nullptr, 0, nullptr, &dataSize))
      break;
    if (IsAutoInstallEntry(plan.entryName)) TextCopy(plan.autoInstallName, plan.entryName, kPlanNameSize);
    if (plan.productName[0] == 0 && TextFind(plan.entryName, ".ist", false, 0) != 0)
      ReadProductName(archive, entry, walk.Index(), dataSize, plan.productName);
  }
  return plan;
}
