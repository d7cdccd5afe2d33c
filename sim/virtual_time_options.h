// What a simulation of virtual time is started with, and what it says: its
// schedules and their names, its options, a deadlock's report. The
// scheduler's core and its schedules both read these.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace sim {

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

/// What a deadlock found: why, with the seed, the schedule, the time and the
/// step, and a line for each thread that has not ended, naming what it
/// waits for.
/// The subject a deadlock's report is said under.
constexpr char kDeadlockSubject[] = "교착 상태";

struct VirtualDeadlock {
  std::string reason;
  std::vector<std::string> threads;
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
  // Runs after every step of the run, a check that sees each state the
  // threads leave; its own locks do not schedule.
  std::function<void()> stepCheck;
  // A run of more steps than this deadlocks (0: no limit): a livelock's end.
  std::uint64_t stepLimit = 0;
  // Called with a deadlock's report, once the simulation has let go of the
  // program's locks; it must not return. Null: said, and exit 3.
  void (*onDeadlock)(const VirtualDeadlock& deadlock) = nullptr;
};

/// "walk", "pct", "machine" or "bounded", as the sweep and the messages name
/// a schedule.
const char* ScheduleName(Schedule schedule);

}  // namespace sim
