// Virtual time: the program's threads run one at a time on a simulated
// clock, and a seed chooses which thread goes next at every scheduling point
// (a thread's start and end, taking or releasing a lock, a notify, a sleep,
// a timed wait, a yield, a join). The clock stands still while a thread
// runs and jumps to the earliest deadline once every thread waits, so a run
// paced by seconds of sleeps takes milliseconds, and the same seed gives the
// same interleaving again.
//
// The locks, condition variables and threads of platform/ consult it: with
// no simulation running each pays one predictable branch.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "sim/virtual_time_options.h"

namespace sim {

/// Starts a simulation with the calling thread as its first thread. Call
/// only while the process runs no other thread of the program.
void StartVirtualTime(const VirtualTimeOptions& options);

/// Waits, in simulated time, until every other thread of the simulation has
/// ended, then returns to real time. Only the thread that started it.
void StopVirtualTime();

/// True while a simulation runs.
bool VirtualTimeRunning();

/// Simulated seconds since the epoch, as std::time gives real ones.
std::time_t VirtualNow();

/// Simulated milliseconds since the simulation started.
long long VirtualElapsedMs();
/// Simulated microseconds since the simulation started.
long long VirtualElapsedMicros();

/// The seed and the schedule of the running simulation, for messages.
VirtualTimeOptions VirtualTimeInUse();
/// The machine the running simulation models, as its seed drew it ("busy,
/// 2 CPUs"); empty for a schedule that models none.
std::string VirtualMachineInUse();

// For testing.

/// Scheduling points passed since the simulation started.
std::uint64_t VirtualStepsForTesting();
/// Of those, the points where more than one thread could run: the steps a
/// schedule can choose at, and that its change points count.
std::uint64_t VirtualChoicesForTesting();
/// A hash of which thread each of those choices chose: two runs that made
/// the same choices have the same hash.
std::uint64_t VirtualChoiceHashForTesting();
/// With `keepChoiceWidths`, how many threads could run at each of those
/// choices, in order: what a search may deviate to.
const std::vector<int>& VirtualChoiceWidthsForTesting();
/// Locks the simulated threads have released since the process began: a
/// state that only locks guard can have changed since it was last read
/// only where this has moved.
std::uint64_t VirtualLockReleasesForTesting();
/// Simulated threads whose start the system refused (no system thread, no
/// stack for a fiber): their run tells of the machine's limits, not of the
/// program's answer to a failed start.
int VirtualThreadsRefusedForTesting();

}  // namespace sim
