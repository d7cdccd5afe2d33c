// What a sweep of one scenario under one schedule found, and the verdict on
// it: the states its claims name reached or not, the outcomes still growing
// or saturated, the bounded search complete or not. Each part of a shared
// sweep writes its summary and its failures to a report (JSON lines); the
// parts' reports merge into one, judged as a whole, with its picture.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct SeedResult;

/// Fewer seeds than this prove too little for a claim to be judged: a
/// state that a seed in a hundred reaches is missed by ten seeds.
constexpr std::uint64_t kSeedsJudged = 100;

struct SweepSummary {
  std::string scenario;
  std::string schedule;        // as ScheduleName writes it
  bool faults = false;         // the seeds planned faults
  bool systemThreads = false;  // each simulated thread on a system thread
  int bound = 0;               // bounded: the deviations searched within
  std::uint64_t parts = 1;
  std::set<std::uint64_t> partsRun;  // which of the parts this summary holds
  std::uint64_t seeds = 0;           // seeded: the seeds of the whole sweep, all parts
  bool interrupted = false;          // a stop signal ended it after `seeds` of those asked
  std::uint64_t runs = 0;            // runs made: seeds, or the bounded search's schedules
  std::uint64_t violated = 0;
  std::uint64_t twice = 0;  // of the runs, those run twice, and of them the ones alike
  std::uint64_t alike = 0;
  std::uint64_t faulted = 0;  // runs that met a fault
  std::uint64_t maxSteps = 0;
  double seconds = 0;
  /// Each distinct outcome, by its digest: the place among the seeds (from
  /// 0) of the first run that gave it.
  std::map<std::string, std::uint64_t> outcomes;
  struct Reach {
    std::uint64_t runs = 0;   // that reached it
    std::uint64_t first = 0;  // the place of the first
  };
  std::map<std::string, Reach> states;
  std::map<std::string, std::uint64_t> classes;
  /// The same classes split by the machine each seed drew ("idle, 15
  /// CPUs"), where the schedule models one.
  std::map<std::string, std::map<std::string, std::uint64_t>> classesByMachine;

  /// Counts the run at `place` among the seeds.
  void Take(std::uint64_t place, const SeedResult& result);
  /// Adds another part of the same sweep.
  void Merge(const SweepSummary& part);
  bool Bounded() const { return schedule == "bounded"; }
  /// "burst walk faults": which sweep this is, for merging and messages.
  std::string Key() const;
};

/// The digest an outcome is counted by.
std::string OutcomeDigest(const std::string& outcome);

/// The sweep's line: counts, outcomes, steps and speed.
std::string SummaryLine(const SweepSummary& summary);
/// The classes by machine, a line each ("  idle, 15 CPUs: 7,989 seeds, A
/// 97.3 %, B 2.7 %"); empty where no machine was modelled.
std::string MachineLines(const SweepSummary& summary);

/// The verdict on a summary: its lines, and the claimed states no run
/// reached (the sweep fails on any).
struct Verdict {
  std::vector<std::string> lines;
  std::vector<std::string> neverReached;
  bool judged = false;  // false for a part alone or too few seeds
  /// Seeded: the outcomes first seen in the last tenth of the seeds (none:
  /// saturated); -1 for a bounded search or a part alone.
  long long late = -1;
};
Verdict Judge(const SweepSummary& summary);

/// A run that broke a check, as the report keeps it.
struct FailureRecord {
  std::string scenario;
  std::string schedule;
  std::uint64_t seed = 0;
  std::string deviations;  // bounded: the schedule; else "none"
  std::string machine;     // the machine schedule's model, else empty
  std::string faults;      // as --fault-list takes them
  std::vector<std::string> violations;
  std::string replay;
  std::string trace;     // the story's paths, or empty
  std::string timeline;  // with why they are missing in `storyError`
  std::string storyError;
};

/// A violation without where it happened: what failures are grouped by.
std::string ViolationKind(const std::string& violation);

/// One JSON line of each record; the groups are one line per kind of
/// violation, with the runs that broke it.
std::string SummaryJson(const SweepSummary& summary);
std::string FailureJson(const FailureRecord& failure);
std::string GroupsJson(const std::vector<FailureRecord>& failures);

/// Reads a report's summaries and failures (groups are made again);
/// false, with `error`, for a line that is no record of a report.
bool ReadReport(const std::string& text, std::vector<SweepSummary>& summaries,
                std::vector<FailureRecord>& failures, std::string& error);

/// Merges the summaries of the same sweep, in the order first met.
std::vector<SweepSummary> MergeSummaries(const std::vector<SweepSummary>& parts);

/// The picture of the verdict: for each scenario, the distinct outcomes and
/// the states reached against the seeds run, a line for each seeded
/// schedule, and the bounded search's counts.
std::string VerdictSvg(const std::vector<SweepSummary>& summaries);
