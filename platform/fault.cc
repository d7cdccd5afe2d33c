/*
 * Counts platform calls by kind and makes the planned ones fail. PlanFaultsForTesting fills the
 * table and resets the counters; call sites then ask InjectedFault, which compares the call's
 * number with each plan entry. The table itself has no lock, so it may change only while no other
 * thread uses the platform, whereas counters and firing times are atomic.
 */
#include "platform/fault.h"

#include <atomic>
#include <cerrno>

#include "platform/clock.h"

namespace platform {
namespace {

constexpr int kMostPlanned = 8;

// Written only while no other thread uses the platform; read by any.
std::atomic<bool> planned{false};
PlannedFault plan[kMostPlanned];
int planSize = 0;
std::atomic<long long> firedAt[kMostPlanned];  // -1 until it fires
std::atomic<int> calls[kFaultKinds];
bool counting = false;

}  // namespace

const char* FaultName(Fault kind) {
  switch (kind) {
    case Fault::kInputOpen:
      return "input open";
    case Fault::kInputRead:
      return "input read";
    case Fault::kSeek:
      return "seek";
    case Fault::kOutputCreate:
      return "output create";
    case Fault::kOutputWrite:
      return "output write";
    case Fault::kClose:
      return "close";
    case Fault::kRemove:
      return "remove";
    case Fault::kRename:
      return "rename";
    case Fault::kThreadStart:
      return "thread start";
    case Fault::kStandardOutput:
      return "standard output";
    case Fault::kClock:
      return "clock";
  }
  // Reached only by a value outside the enumeration; leaving out a default case lets compilers
  // warn about an unnamed kind.
  return "?";
}

bool InjectedFault(Fault kind) {
  if (!planned.load(std::memory_order_relaxed)) return false;
  // The atomic increment gives each call its own number, even across threads. With ordinal 3,
  // calls 1 and 2 pass, call 3 fails and call 4 passes again.
  const int call = ++calls[static_cast<int>(kind)];
  for (int i = 0; i < planSize; ++i) {
    if (plan[i].kind == kind && plan[i].ordinal == call) {
      firedAt[i].store(ElapsedMicros());
      // Set last, so that reading the clock cannot overwrite the planned error.
      errno = plan[i].error;
      return true;
    }
  }
  return false;
}

void PlanFaultsForTesting(const std::vector<PlannedFault>& faults, bool countCalls) {
  planned.store(false);
  planSize = 0;
  for (const PlannedFault& fault : faults) {
    // Faults beyond the eighth are left out.
    if (planSize == kMostPlanned) break;
    firedAt[planSize].store(-1);
    plan[planSize++] = fault;
  }
  for (std::atomic<int>& count : calls) count.store(0);
  counting = countCalls;
  // Counting alone must also raise this flag, because InjectedFault returns before its counter
  // when it is down.
  planned.store(planSize > 0 || countCalls);
}

bool StreamFaultsPlanned(bool input) {
  if (!planned.load(std::memory_order_relaxed)) return false;
  if (counting) return true;
  for (int i = 0; i < planSize; ++i) {
    const Fault kind = plan[i].kind;
    const bool inputs = kind == Fault::kInputRead;
    const bool outputs = kind == Fault::kOutputWrite || kind == Fault::kClose;
    // A seek fault concerns both directions; a planned close gives true for an output stream and
    // false for an input.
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
    // Zero is a valid firing time, which is why -1 marks a fault not yet met.
    if (at >= 0) fired.push_back({plan[i], at});
  }
  return fired;
}

}  // namespace platform
