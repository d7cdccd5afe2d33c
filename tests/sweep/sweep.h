// The seed sweep: runs a concurrency scenario of the print service in
// virtual time under one seed after another and checks, after every
// scheduling point and at the end, what must hold in every interleaving.
// A violation names the scenario, the seed, the schedule and the command
// that replays it. This is the run; plan.h is what decides one and its
// text, checks.h what each run must show, search.h the bounded search and
// the shrinking of a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault.h"
#include "platform/virtual_time.h"
#include "service/state.h"
#include "tests/sweep/plan.h"
#include "trace/recorder.h"

class ScenarioRun;

struct Scenario {
  const char* name;
  const char* what;
  bool mustHold;  // false for a scenario written to break an invariant
  void (*run)(ScenarioRun& run);
};

/// Every scenario, the ones that must hold first.
const std::vector<Scenario>& Scenarios();
/// The scenario called `name`, or null.
const Scenario* FindScenario(const std::string& name);

/// The faults `plan` runs with: the ones given, or the seed's (see
/// FaultsOfDice), drawn from the calls of each kind that a fault-free run of
/// `scenario` makes.
std::vector<platform::PlannedFault> FaultsOf(const Scenario& scenario, const SeedRun& plan);

/// What one seed's run left.
struct SeedResult {
  std::vector<std::string> violations;         // empty when every check held
  std::string outcome;                         // the run's outcome, in the scenario's words
  std::string transcript;                      // the console text
  std::string said;                            // what it said on standard error
  std::vector<platform::PlannedFault> faults;  // planned
  std::vector<platform::FiredFault> fired;     // of those, met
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

/// Runs a failing seed again, recorded, and writes its trace and timeline,
/// each injected fault marked, into `folder` as StoryName's .json and .svg;
/// the two paths, or a line saying why they could not be written.
std::string WriteSeedStory(const Scenario& scenario, const SeedRun& plan,
                           const std::string& folder);

/// Runs the seeds' simulated threads each on a system thread of its own, as
/// `--system-threads` asks, instead of as fibers; a seed runs the same either
/// way.
void UseSystemThreads(bool use);

/// What a scenario does and tells the checks while it runs on the sweep's
/// first thread (the runner).
class ScenarioRun {
 public:
  explicit ScenarioRun(std::string folder) : folder_(std::move(folder)) {}
  /// Writes `content` to `name` in the run's folder: a job's input. Each
  /// output file must be one of them printed whole or cut after a line.
  void WriteInput(const std::string& name, const std::string& content);
  /// Registers the users the scenario prints as.
  void SetUsers(const std::vector<std::string>& names);
  /// Sets the printer's levels at the start.
  void StartLevels(const Supply& supply);
  /// Counts a request that started a print thread (a registered user's).
  void Accepted(int requests = 1);
  /// Counts paper and ink added to the printer during the run.
  void Added(const Supply& supply);
  /// Says what went wrong.
  void Violation(const std::string& what);
  /// Sets the outcome that the sweep counts distinct ones of.
  void Outcome(const std::string& outcome);
  /// True once a planned fault made a call fail: the scenario's own story
  /// of the run (its transcript, its files) holds only without one.
  bool MetFaults() const;
  /// The run's folder.
  const std::string& folder() const { return folder_; }

 private:
  friend struct EndChecks;
  std::string folder_;
  std::vector<std::string> inputs_;
  std::vector<std::string> fullPrints_;
  Supply start_{kStartPaper, kStartInk};
  Supply added_{0, 0};
  int accepted_ = 0;
  std::vector<std::string> violations_;
  std::string outcome_;
};
