/*
 * Turns the plan that ScanPayload draws from a payload into ordered sentences, plus one fault
 * sentence when the plan cannot be carried out. The product name from the setup-information file
 * decides two things: whether the user is asked, and whether install.exe is started. The
 * automatic-install name adds a start that is waited for. HoldsInstallExe looks for install.exe
 * only when it would be started, reading a tree's index or walking a flat archive's entries.
 */
#include "kelpack/launch_plan_text.h"

#include "archive/archive_format.h"
#include "archive/tree_payload.h"
#include "image/launcher_image.h"
#include "kelpack/archive_input.h"
#include "kelpack/archive_walk.h"
#include "launcher/launch_plan.h"
#include "support/code_page_1252.h"

namespace {

// Lowers ASCII letters only, on a copy taken by value, so "INSTALL.EXE" matches while bytes above
// 0x7F are compared unchanged.
bool IsInstallExe(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name == "install.exe";
}

// Whether an entry, or a file at the top of a tree, would be the install.exe the launcher starts: Windows
// finds the file in any case.
bool HoldsInstallExe(const PayloadArchive& payload) {
  if (IsTreeArchive(payload)) {
    TreePayload tree;
    tree.Open(payload);
    TreeIndex::Files files(tree.index());
    TreeFile file;
    // Only files whose parent is 0 are checked, and the first match ends the search.
    while (files.Next(&file))
      if (file.parent == 0 && IsInstallExe(std::string(reinterpret_cast<const char*>(file.name), file.nameBytes)))
        return true;
    return false;
  }
  bool found = false;
  WalkEntries(payload, [&](int32_t, EntryState state, const ArchiveEntry& entry) {
    if (state != EntryState::kPresent || !entry.intact) return false;
    found = found || IsInstallExe(EntryNameAnsi(entry));
    return true;
  });
  return found;
}

}  // namespace

LaunchPlanText DescribeLaunchPlan(const PayloadArchive& payload, uint16_t launchOptions) {
  const LaunchPlan plan = ScanPayload(payload);
  const std::string product = AnsiToUtf8(plan.productName);
  const std::string autoInstall = plan.autoInstallName;
  // kLaunchWait changes only the wording of the install.exe step; without it the step reads
  // "starts install.exe with the launcher's command line".
  const std::string install = std::string("install.exe with the launcher's command line") +
                              ((launchOptions & kLaunchWait) ? ", and waits for it" : "");
  LaunchPlanText text;
  if (product.empty() && autoInstall.empty()) {
    text.steps.push_back("nothing to install: the launcher shows \"Aucune information d'installation !\" and starts "
                         "nothing");
    text.fault = "a launcher of these files has nothing to launch: they hold no setup-information file (a name "
                 "with .ist, holding a line Install=<product>) and no automatic-install program (AutoInst_*.exe)";
    return text;
  }
  if (!product.empty()) text.steps.push_back("asks the user to confirm the installation of \"" + product + "\"");
  if (!autoInstall.empty()) text.steps.push_back("starts " + autoInstall + " and waits for it");
  // Without a product name install.exe is never started, so the plan ends after the
  // automatic-install step and no fault is looked for.
  if (product.empty()) return text;
  text.steps.push_back(autoInstall.empty() ? "starts " + install
                                           : "then, if " + autoInstall + " ends with an exit code other than 0, starts " +
                                                 install);
  if (!HoldsInstallExe(payload))
    text.fault = "a launcher of these files would start install.exe, which they do not hold (the setup-information "
                 "file names the product \"" + product + "\")";
  return text;
}
