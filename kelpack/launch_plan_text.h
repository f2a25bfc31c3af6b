// What a launcher of a payload will do, in words: the plan its launch sequence draws up from the payload
// (the same scan), for pack, list and verify to state before anyone runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/payload_archive.h"

struct LaunchPlanText {
  std::vector<std::string> steps;  // in order, for "launch plan: ..." lines
  // Why a launcher of the payload cannot do what it is for: nothing to launch, or install.exe to start
  // where the payload holds none. Empty when the plan can be carried out.
  std::string fault;
};

// launchOptions: the kLaunch* bits the launcher carries.
LaunchPlanText DescribeLaunchPlan(const PayloadArchive& payload, uint16_t launchOptions);
