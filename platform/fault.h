// The calls of the door to the system that a test may make fail, as a full
// disk, a closed descriptor or a process limit would make them fail, and the
// one hook that says which do. With no hook each call site pays one relaxed
// load and a branch; the plan itself is the tests' (sim/testing/fault_plan.h).
#pragma once

#include <atomic>

namespace platform {

enum class Fault {
  kInputOpen,       // opening an input file
  kInputRead,       // a read of an input file's stream
  kSeek,            // a seek (a rewind) of an input file's stream
  kOutputCreate,    // creating an output file
  kOutputWrite,     // a write of an output file's stream, a flush's included
  kClose,           // closing an output file's stream
  kRemove,          // removing a file
  kRename,          // renaming a file over another
  kThreadStart,     // starting a detached thread
  kStandardOutput,  // a write to standard output
  kClock,           // reading the local time
};
constexpr int kFaultKinds = static_cast<int>(Fault::kClock) + 1;

/// The kind's name, in words: "output write".
const char* FaultName(Fault kind);

/// Asked at each call of a kind that can be made to fail: true, with errno
/// set to the error, when this call fails. None in a program; a test's plan
/// installs one.
using FaultHook = bool (*)(Fault kind);
extern std::atomic<FaultHook> installedFaultHook;

/// True (with errno set to its error) when this call of `kind` is one a
/// test planned to fail. For platform/ only.
inline bool InjectedFault(Fault kind) {
  const FaultHook hook = installedFaultHook.load(std::memory_order_relaxed);
  return hook != nullptr && hook(kind);
}

/// Puts `hook` in charge of which calls fail; null: none does.
void InstallFaultHook(FaultHook hook);

}  // namespace platform
