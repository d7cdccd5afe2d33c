// A scenario of the sweep: what it runs on the sweep's first thread (the
// runner), and what it tells the checks while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "service/state.h"
#include "service/supply.h"

class ScenarioRun;

/// A state a scenario exists to reach (a "sometimes" assertion): a sweep of
/// it whose seeds all miss it fails, since its silence would prove nothing.
/// The states are those the sweep's watcher tells (see SweepWatcher), those
/// the scenario tells itself (ScenarioRun::Reached), "fault: <kind>" for
/// each kind of fault met and "class <name>" for an outcome's class.
struct Claim {
  const char* state;
  bool faultsOnly = false;  // claimed of a sweep whose seeds plan faults
  /// The schedules it is claimed of, by name, as "walk pct"; null for every
  /// seeded one (a machine's stop, say, never lands inside a page). The
  /// bounded search is claimed of only by name, and only with each single
  /// fault (--fault-each).
  const char* schedules = nullptr;
  /// Whether it is claimed of a sweep under `schedule`, with or without
  /// `faults`.
  bool Of(const std::string& schedule, bool faults) const;
};

struct Scenario {
  const char* name;
  const char* what;
  bool mustHold;  // false for a scenario written to break an invariant
  void (*run)(ScenarioRun& run);
  std::vector<Claim> claims{};
  /// False for a scenario whose every answer a model predicts, which a
  /// planned fault would make unpredictable: it is swept without faults.
  bool faultable = true;
  /// True for one whose runs draw their commands from the seed: a failure
  /// is shrunk to the fewest of them that still fail.
  bool drawsCommands = false;
};

/// Every scenario, the ones that must hold first.
const std::vector<Scenario>& Scenarios();
/// The scenario called `name`, or null.
const Scenario* FindScenario(const std::string& name);

/// What a scenario does and tells the checks while it runs on the sweep's
/// first thread (the runner).
class ScenarioRun {
 public:
  ScenarioRun(std::string folder, std::uint64_t seed, std::vector<std::size_t> commands)
      : folder_(std::move(folder)), seed_(seed), commands_(std::move(commands)) {}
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
  /// Sets the class of the outcome, for a scenario whose outcomes fall in
  /// named classes that the sweep counts per schedule.
  void Class(const std::string& name) { class_ = name; }
  /// Tells a state of the scenario's own that the run reached.
  void Reached(const std::string& state) { reached_.insert(state); }
  /// True once a planned fault made a call fail: the scenario's own story
  /// of the run (its transcript, its files) holds only without one.
  bool MetFaults() const;
  /// The run's folder.
  const std::string& folder() const { return folder_; }
  /// The seed the run's commands are drawn from, and which of them it
  /// gives, by place from 1 (empty: all).
  std::uint64_t seed() const { return seed_; }
  const std::vector<std::size_t>& commands() const { return commands_; }
  /// Tells the end checks that a model holds the run's output files, its
  /// supply and what it said to account, exactly: the checks that would
  /// read them as prints of whole inputs leave them to it.
  void ModelChecks() { modelChecked_ = true; }

 private:
  friend struct EndChecks;
  std::string folder_;
  std::uint64_t seed_ = 0;
  std::vector<std::size_t> commands_;
  bool modelChecked_ = false;
  std::vector<std::string> inputs_;
  std::vector<std::string> fullPrints_;
  Supply start_{kStartPaper, kStartInk};
  Supply added_{0, 0};
  int accepted_ = 0;
  std::vector<std::string> violations_;
  std::string outcome_;
  std::string class_;
  std::set<std::string> reached_;
};
