// A test's plan of faults for the door's calls (platform/fault.h): the n-th
// call of a kind fails with a chosen error. Planning installs the door's
// fault hook, and, while a stream's own calls are planned to fail or are
// counted, streams whose reads, seeks, writes and closes meet the plan
// (faulting_files.h); an empty plan takes both away. Linked by the tests,
// the fuzzers and the benchmarks only.
#pragma once

#include <vector>

#include "platform/fault.h"

namespace sim {

/// `ordinal`: which call of its kind fails, from 1; `error`: the errno it
/// fails with. A failed output write is the one a filling disk makes: half
/// of what it was given is written, and every later write of that stream
/// fails.
struct PlannedFault {
  platform::Fault kind;
  int ordinal;
  int error;
};

/// Plans `faults`, counting every kind's calls from zero; empty clears them
/// unless `countCalls` asks for the calls to be counted all the same. Only
/// while no other thread uses the platform.
void PlanFaultsForTesting(const std::vector<PlannedFault>& faults, bool countCalls = false);

/// The calls of `kind` made since the plan.
int FaultCallsForTesting(platform::Fault kind);

/// A planned fault that a call met, and when (ElapsedMicros).
struct FiredFault {
  PlannedFault fault;
  long long micros;
};
/// The planned faults that fired, in the order they were planned.
std::vector<FiredFault> FiredFaultsForTesting();

/// Whether a stream's own reads and writes can be made to fail here (on
/// Linux, through fopencookie); elsewhere only opening, creating, removing,
/// renaming, thread starts, standard output and the clock can.
bool StreamFaultsSupported();

/// True while calls are counted, or faults planned of the calls of an input
/// stream (`input`: reads, seeks) or of an output stream (writes, seeks,
/// closes): such a stream then meets them.
bool StreamFaultsPlanned(bool input);

}  // namespace sim
