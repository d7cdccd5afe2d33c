/*
 * Keeps the process-wide fault hook and turns fault kinds into words.
 */
#include "platform/fault.h"

namespace platform {

std::atomic<FaultHook> installedFaultHook{nullptr};

// Relaxed order publishes the pointer alone: data the hook reads must reach other threads through
// some other synchronization.
void InstallFaultHook(FaultHook hook) { installedFaultHook.store(hook, std::memory_order_relaxed); }

const char* FaultName(Fault kind) {
  // Without a default case, compilers that check enum switches can point out a kind that has no
  // name yet.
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
  // Reached only by a value outside the enumerators.
  return "?";
}

}  // namespace platform
