// The launch plan: what the payload asks the launcher to do, read from two kinds of entries. An
// automatic-install entry is a program named "AutoInst_...": its name begins so exactly and contains
// ".exe" in any case. A setup-information entry has ".ist" in its name and a line "Install=<product>".
#pragma once

#include <cstdint>

#include "archive/payload_archive.h"
#include "archive/tree_payload.h"

constexpr int32_t kEntryNameSize = 64;
constexpr int32_t kPlanNameSize = 128;
// A tree's name in UTF-8: at most 255 UTF-16 units, each of at most three bytes.
constexpr int32_t kAutoInstallNameSize = 768;

struct LaunchPlan {
  char entryName[kEntryNameSize];         // the scan's working buffer: the entry being examined
  char productName[kPlanNameSize];        // Windows ANSI; empty when no setup-information entry names a product
  char autoInstallName[kAutoInstallNameSize];  // UTF-8; empty when there is no automatic-install entry
  PayloadArchive archive;                 // the payload the plan was drawn from
  bool damaged;                           // a tree whose index or run cannot be read: nothing can be written
};

// Scans the entries from the first, each found from the one before, until one cannot be read (the end,
// or a damaged entry). The last
// automatic-install entry wins; it is taken only when its name is a plain file name, so the launcher
// never starts a program outside its folder. The first setup-information entry with a non-empty
// "Install=" value (found in any case) gives the product name: the bytes after "=" up to the first
// byte below 32, at most 127 of them. Both names empty means there is nothing to launch.
// A tree's files are scanned the same way, in the index's order, those at its top only, their names
// tested in code page 1252 (see TreeNameAnsi); a setup-information file is read only when it is inline.
// A tree whose index cannot be read gives an empty plan; one whose index or run cannot be read is damaged.
LaunchPlan ScanPayload(const PayloadArchive& archive);
// The plan of a tree that TreePayload::Open read already (`opened`, its result), as ScanPayload draws it:
// from the index alone, whatever the tree's run holds or where it lies. `archive` stays empty.
LaunchPlan ScanTreePlan(const TreePayload& tree, int32_t opened);
