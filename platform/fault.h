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
  kOutputWrite,     // a write of an output file's stream
  kClose,           // closing an output file's stream
  kRemove,          // removing a file
  kRename,          // renaming a file over another
  kThreadStart,     // starting a detached thread
  kStandardOutput,  // a write to standard output
};

/// `ordinal`: which call of its kind fails, from 1; `error`: the errno it
/// fails with; a short write, for writes, writes half and then fails.
struct PlannedFault {
  Fault kind;
  int ordinal;
  int error;
};

/// True (with errno set to its error) when this call of `kind` is one a
/// test planned to fail. For platform/ only.
bool InjectedFault(Fault kind);

/// True while faults are planned: files are then opened through streams
/// whose reads, seeks, writes and closes can fail.
bool FaultsPlanned();

/// Whether a stream's own reads and writes can be made to fail here (on
/// Linux, through fopencookie); elsewhere only opening, creating, removing,
/// renaming and thread starts can.
bool StreamFaultsSupported();

// For testing.

/// Plans `faults`, counting every kind's calls from zero; empty clears them.
/// Only while no other thread uses the platform.
void PlanFaultsForTesting(const std::vector<PlannedFault>& faults);

}  // namespace platform
