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

namespace platform {

/// How the next thread is chosen among those that can run.
enum class Schedule {
  kRandomWalk,  // uniformly, at every point
  kPriorities,  // the runnable thread of highest priority; priorities are
                // random and the running thread drops to the bottom at a few
                // random points (probabilistic concurrency testing)
  kMachine,     // as a machine runs threads: each runnable one has a CPU and a
                // clock of its own, each step costing it 0.7 us, and the one
                // whose clock is earliest goes next; a woken thread can run
                // only after a wake-up latency the seed draws (a few
                // microseconds on the waker's CPU, ten times more on another)
                // while its waker goes on
  kBounded,     // no randomness: the running thread while it can run, else
                // the next in turn (in start order, round), except at the
                // choices `deviations` names, for a search of every schedule
                // within a few deviations of that one (delay bounding)
};

/// At the `choice`-th point where more than one thread can run (from 1),
/// `skip` threads of the turn are passed over (from 1 to the runnable
/// threads less one).
struct Deviation {
  std::uint64_t choice;
  int skip;
};

struct VirtualTimeOptions {
  std::uint64_t seed = 1;
  Schedule schedule = Schedule::kRandomWalk;
  int priorityChanges = 3;          // kPriorities: points where a thread drops
  long long changeSpan = 4000;      // kPriorities: the choices the points fall among
  std::time_t start = 0;            // the clock's start in seconds; 0: the real clock
  std::string threadName = "main";  // the name of the thread that starts it
  // Each simulated thread on a system thread of its own, the turn handed
  // through gates, instead of fibers on the thread that starts it: slower,
  // and kept so that the path of real threads stays proven.
  bool systemThreads = false;
  std::vector<Deviation> deviations;  // kBounded's, in order of choice
  bool keepChoiceWidths = false;      // for a search: VirtualChoiceWidthsForTesting
};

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

/// "walk", "pct", "machine" or "bounded", as the sweep and the messages name
/// a schedule.
const char* ScheduleName(Schedule schedule);

/// The seed and the schedule of the running simulation, for messages.
VirtualTimeOptions VirtualTimeInUse();

/// What a deadlock found: why, with the seed, the schedule, the time and the
/// step, and a line for each thread that has not ended, naming what it
/// waits for.
struct VirtualDeadlock {
  std::string reason;
  std::vector<std::string> threads;
};

/// Replaces what a deadlock does (by default: say it on standard error and
/// exit with status 3); null restores it. The handler must not return.
void OnVirtualDeadlock(void (*handler)(const VirtualDeadlock& deadlock));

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

/// Runs `check` at every scheduling point, on the thread at that point while
/// every other thread is parked. Locks taken inside it are taken without
/// scheduling (use TryLock: a lock another thread holds cannot be waited
/// for). Null removes it. Only between simulations.
void ObserveVirtualSteps(std::function<void()> check);

/// Ends a simulation that passes `steps` scheduling points as a deadlock,
/// for sweeps that must not spin for ever; 0 for no bound.
void LimitVirtualSteps(std::uint64_t steps);

}  // namespace platform
