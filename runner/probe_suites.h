// The probe suites: their case tables, the set-up before each case and the
// report line after it. They share the runner's data and the live registry,
// so what one suite leaves is what the next starts from.
#pragma once

#include <deque>
#include <string>

#include "service/registry.h"
#include "service/state.h"

/// What the runner owns for the whole run.
struct RunnerData {
  // Named as the case tables of the suites name them.
  RegistryRows sample2 = {};      // the registry's storage
  Supply sample3{0, 0};           // supply under test
  Supply refill{0, 0};            // recharge request under test
  char id[kUserNameSize] = {};    // user id under test
  std::deque<std::string> texts;  // the texts that set-ups point entries at

  /// A text of the run that registry entries may refer to.
  char* Text(const char* text);
};

/// Points the registry's entries at the rows of `data.sample2`, the first
/// three holding userA, userB and userC.
void SetUpRegistry(RunnerData& data);

void CommandSuite(RunnerData& data);   // suite 2.1
void ListSuite(RunnerData& data);      // suite 2.3
void DeleteSuite(RunnerData& data);    // suite 2.4
void RegisterSuite(RunnerData& data);  // suite 2.5
void RefillSuite(RunnerData& data);    // suite 2.6
