// The seed sweep: runs a concurrency scenario of the print service in
// virtual time under one seed after another and checks, after every
// scheduling point and at the end, what must hold in every interleaving.
// A violation names the scenario, the seed, the schedule and the command
// that replays it. This is the run; scenario.h is what a scenario does,
// plan.h what decides one run and its text, checks.h what each run must
// show, search.h the bounded search and the shrinking of a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault.h"
#include "sim/testing/fault_plan.h"
#include "sim/virtual_time.h"
#include "tests/sweep/plan.h"
#include "tests/sweep/scenario.h"
#include "trace/recorder.h"

/// The faults `plan` runs with: the ones given, or the seed's (see
/// FaultsOfDice), drawn from the calls of each kind that a fault-free run of
/// `scenario` makes.
std::vector<sim::PlannedFault> FaultsOf(const Scenario& scenario, const SeedRun& plan);

/// Every single fault of a fault-free run of `scenario` (see SingleFaults).
std::vector<sim::PlannedFault> EachSingleFault(const Scenario& scenario);

/// What one seed's run left.
struct SeedResult {
  std::vector<std::string> violations;    // empty when every check held
  std::string outcome;                    // the run's outcome, in the scenario's words
  std::string outcomeClass;               // its class, where the scenario names one
  std::set<std::string> reached;          // the states it reached (see Claim)
  std::string machine;                    // the machine the machine schedule modelled
  std::string transcript;                 // the console text
  std::string said;                       // what it said on standard error
  std::vector<sim::PlannedFault> faults;  // planned
  std::vector<sim::FiredFault> fired;     // of those, met
  int threadsRefused = 0;                 // simulated threads the system gave no thread or stack
  std::uint64_t steps = 0;
  std::uint64_t choices = 0;     // of the steps, those where more than one thread could run
  std::uint64_t choiceHash = 0;  // of the threads those choices chose
  std::vector<int> widths;       // kBounded: the runnable threads at each choice
  long long virtualMs = 0;
  trace::Recording recording;  // when asked for: the run's story
};

/// Runs `scenario` once in virtual time as `plan` decides, in a scratch
/// folder of its own, and checks it; with `record`, also records its trace.
/// Recording takes no lock of the program, so it changes nothing of the
/// interleaving.
SeedResult RunSeed(const Scenario& scenario, const SeedRun& plan, bool record = false);

/// Where a failing run's story was written, or why it could not be.
struct SeedStory {
  std::string trace;     // the .json
  std::string timeline;  // the .svg
  std::string error;     // empty when both were written
  /// "trace: PATH  timeline: PATH", or the error.
  std::string Told() const;
};

/// Runs a failing seed again, recorded, and writes its trace and timeline,
/// each injected fault marked, into `folder` as StoryName's .json and .svg.
SeedStory WriteSeedStory(const Scenario& scenario, const SeedRun& plan, const std::string& folder);

/// Makes a crash or a hang of a run say which run it was: a fatal signal
/// (a null dereference, an abort, std::terminate) prints the run in
/// progress and its replay command on standard output, then ends the
/// process by that signal; a run that goes on past `hangSeconds` of wall
/// time (0: no bound; POSIX only, watched from a thread of its own) is told
/// as hung and ends the process with status 124. For the sweep's program.
void SayCrashesAndHangs(int hangSeconds);

/// Removes the folder the runs work in, for a process about to end on a
/// signal, which runs no destructor: whatever stopped the sweep, it leaves
/// no folder of its own behind. Safe in a signal's handler.
void RemoveRunFolder();
