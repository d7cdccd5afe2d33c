/*
 * Counts the platform's calls by kind and fails those a test picked by position.
 * PlanFaultsForTesting fills the table, zeroes the counters and installs MeetPlan as the hook;
 * MeetPlan then matches each call against the table and notes the time of a hit, which
 * FiredFaultsForTesting reads back. StreamFaultsPlanned tells from the same table whether streams
 * need wrapping.
 */
#include "sim/testing/fault_plan.h"

#include <atomic>
#include <cerrno>

#include "platform/clock.h"
#include "sim/testing/files_in_use.h"

namespace sim {
namespace {

using platform::Fault;

constexpr int kMostPlanned = 8;

// Written only while no other thread uses the platform; read by any.
PlannedFault plan[kMostPlanned];
int planSize = 0;
std::atomic<long long> firedAt[kMostPlanned];  // -1 until it fires
std::atomic<int> calls[platform::kFaultKinds];
bool counting = false;

// The door's hook while a plan stands: counts the call, and fails the one
// the plan names.
bool MeetPlan(Fault kind) {
  // The atomic increment gives each call its own number, from 1: with ordinal 3 planned, the third
  // call of that kind fails and the fourth passes.
  const int call = ++calls[static_cast<int>(kind)];
  for (int i = 0; i < planSize; ++i) {
    if (plan[i].kind == kind && plan[i].ordinal == call) {
      firedAt[i].store(platform::ElapsedMicros());
      errno = plan[i].error;
      return true;
    }
  }
  return false;
}

}  // namespace

void PlanFaultsForTesting(const std::vector<PlannedFault>& faults, bool countCalls) {
  // Taken out first, so that no call meets a half-written plan; faults past the eighth are
  // dropped.
  platform::InstallFaultHook(nullptr);
  planSize = 0;
  for (const PlannedFault& fault : faults) {
    if (planSize == kMostPlanned) break;
    firedAt[planSize].store(-1);
    plan[planSize++] = fault;
  }
  for (std::atomic<int>& count : calls) count.store(0);
  counting = countCalls;
  if (planSize > 0 || countCalls) platform::InstallFaultHook(MeetPlan);
  // Comes after the hook, without which StreamFaultsPlanned answers false.
  InstallFilesInUse(StreamFaultsPlanned(true) || StreamFaultsPlanned(false));
}

bool StreamFaultsPlanned(bool input) {
  if (platform::installedFaultHook.load(std::memory_order_relaxed) == nullptr) return false;
  if (counting) return true;
  for (int i = 0; i < planSize; ++i) {
    const Fault kind = plan[i].kind;
    const bool inputs = kind == Fault::kInputRead;
    const bool outputs = kind == Fault::kOutputWrite || kind == Fault::kClose;
    if (kind == Fault::kSeek || (input ? inputs : outputs)) return true;
  }
  return false;
}

bool StreamFaultsSupported() {
#if defined(_WIN32)
  return false;  // no fopencookie
#else
  return true;
#endif
}

int FaultCallsForTesting(Fault kind) { return calls[static_cast<int>(kind)].load(); }

std::vector<FiredFault> FiredFaultsForTesting() {
  std::vector<FiredFault> fired;
  for (int i = 0; i < planSize; ++i) {
    const long long at = firedAt[i].load();
    if (at >= 0) fired.push_back({plan[i], at});
  }
  return fired;
}

}  // namespace sim
