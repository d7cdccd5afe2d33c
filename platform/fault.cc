#include "platform/fault.h"

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

constexpr int kKinds = static_cast<int>(Fault::kStandardOutput) + 1;

std::atomic<bool> planned{false};
std::vector<PlannedFault> plan;
std::atomic<int> calls[kKinds];

}  // namespace

bool FaultsPlanned() { return planned.load(std::memory_order_relaxed); }

bool InjectedFault(Fault kind) {
  if (!FaultsPlanned()) return false;
  const int call = ++calls[static_cast<int>(kind)];
  for (const PlannedFault& fault : plan) {
    if (fault.kind == kind && fault.ordinal == call) {
      errno = fault.error;
      return true;
    }
  }
  return false;
}

void PlanFaultsForTesting(const std::vector<PlannedFault>& faults) {
  planned.store(false);
  plan = faults;
  for (std::atomic<int>& count : calls) count.store(0);
  planned.store(!faults.empty());
}

}  // namespace platform
