// Faults a test makes the platform's calls meet: the n-th call of a kind
// fails with a chosen error, as a full disk, a closed descriptor or a
// process limit would make it fail. With no fault planned each call site
// pays one relaxed load and a branch, and the code above platform/ cannot
// tell the seam is there.
#pragma once

#include <vector>

namespace platform {

enum class Fault {
  kInputOpen,       // opening an input file
  kInputRead,       // a read of an input file's stream
  kSeek,            // a seek (the worker's rewind) of an input file's stream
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

/// `ordinal`: which call of its kind fails, from 1; `error`: the errno it
/// fails with. A failed output write is the one a filling disk makes: half
/// of what it was given is written, and every later write of that stream
/// fails.
struct PlannedFault {
  Fault kind;
  int ordinal;
  int error;
};

/// The kind's name, in words: "output write".
const char* FaultName(Fault kind);

/// True (with errno set to its error) when this call of `kind` is one a
/// test planned to fail. For platform/ only.
bool InjectedFault(Fault kind);

/// True while calls are counted, or faults planned of the calls of an input
/// stream (`input`: reads, seeks) or of an output stream (writes, seeks,
/// closes): such a stream is then opened through one whose calls can fail.
/// For platform/ only.
bool StreamFaultsPlanned(bool input);

/// Whether a stream's own reads and writes can be made to fail here (on
/// Linux, through fopencookie); elsewhere only opening, creating, removing,
/// renaming, thread starts, standard output and the clock can.
bool StreamFaultsSupported();

// For testing.

/// Plans `faults`, counting every kind's calls from zero; empty clears them
/// unless `countCalls` asks for the calls to be counted all the same. Only
/// while no other thread uses the platform.
void PlanFaultsForTesting(const std::vector<PlannedFault>& faults, bool countCalls = false);

/// The calls of `kind` made since the plan.
int FaultCallsForTesting(Fault kind);

/// A planned fault that a call met, and when (ElapsedMicros).
struct FiredFault {
  PlannedFault fault;
  long long micros;
};
/// The planned faults that fired, in the order they were planned.
std::vector<FiredFault> FiredFaultsForTesting();

}  // namespace platform
