// The sweep's checks: what a run must show at every scheduling point, in
// every event of the service, and once it is over.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "service/events.h"
#include "service/supply.h"
#include "sim/testing/fault_plan.h"
#include "tests/sweep/scenario.h"

/// What the checks found, kept by the one thread that runs at a time: every
/// write happens at a scheduling point or in an event, and the scheduler's
/// hand-over orders them, so they need no lock of their own.
class Findings {
 public:
  /// Keeps the first time each kind of violation was seen, and where.
  void Add(const std::string& what);
  const std::vector<std::string>& violations() const { return violations_; }

 private:
  std::vector<std::string> violations_;
  std::set<std::string> seen_;
};

/// The findings of the run in progress: set by the run for its length,
/// null between runs.
void SetFindings(Findings* findings);
Findings& CurrentFindings();

/// Makes the sweep's watcher hand each event on to `watcher` too, after its
/// own checks of it (a history that the model checks); null: to none.
void AlsoWatch(ServiceWatcher* watcher);

/// Counts the service's events and checks each as it comes.
class SweepWatcher final : public ServiceWatcher {
 public:
  void PrintThreadBegan(int request) override;
  void StopSet(int value) override;
  void QueueShortened(int length) override;
  void RechargeStep(int paper, int ink) override;
  void WorkerStarted() override;
  void WorkerEnded() override;
  void JobQueued(const std::string& user, const std::string& file, int length) override;
  void QueueFull(const std::string& user, const std::string& file) override;
  void PrintAnswered(RequestAnswer answer, int request) override;
  void JobEnded(const JobReport& job) override;
  void JobStarted(const std::string& user, const std::string& file, int request) override;
  void PageStarted(std::int64_t page) override;
  void PageEnded(std::int64_t page) override;
  void StopHonoured() override;
  void SupplyChanged(const Supply& levels) override;

  int workers = 0;
  int queued = 0;
  int dropped = 0;
  int lost = 0;         // requests whose thread could not start
  int emptyPrints = 0;  // jobs a stop or a changed input ended before their first line
  std::vector<JobReport> failedJobs;
  int ended = 0;
  int filesWritten = 0;
  double paperUsed = 0;
  double inkUsed = 0;
  std::array<int, kJobEnds> ends{};  // by JobEnd
  /// The states of the service the run reached, for a scenario's claims:
  /// "job " and each way a job ended (JobEndName: "job printed", "job
  /// stopped", ...), "stop after a whole page", "stop cut a page", "stop
  /// before a first line", "queue full", "job waited behind another",
  /// "supply rose while a job printed", "second worker", "request lost",
  /// "input failed after a page printed".
  std::set<std::string> reached;

 private:
  int workersSeen_ = 0;
  bool printing_ = false;       // between a job's start and its end
  bool inPage_ = false;         // between a page's start and its stamp
  std::int64_t pagesDone_ = 0;  // of the job printing
  double paper_ = -1;           // the levels last told; -1 before any
  double ink_ = -1;
};

/// Run at every scheduling point while the service lock is free: what the
/// shared state must never show.
void CheckState();

/// What the process holds open: with its run's files kept in memory, its
/// streams on them, the only files a run opens; else its open descriptors,
/// or -1 where the system does not list them (under Wine the listing is the
/// emulator's own, busy with its helpers).
int OpenFiles();

/// What must hold once a checked run is over: no request lost or counted
/// twice, the supply accounted for, the printer idle, no file left open,
/// the output files the prints of their inputs, every failure said (in
/// `said`, what the run said on standard error) with the reason of a fault
/// it met (`fired`), and the run failed exactly when one was; and its
/// outcome. For a run a model checks (ScenarioRun::ModelChecks), only the
/// counts and the open files: the model holds the rest to account.
struct EndChecks {
  static void Check(const ScenarioRun& run, const SweepWatcher& watcher, int openFiles,
                    const std::string& said, const std::vector<sim::FiredFault>& fired,
                    bool failed);
  static std::string Outcome(const ScenarioRun& run, const SweepWatcher& watcher);
  static std::string Class(const ScenarioRun& run) { return run.class_; }
  /// The states the run reached: the watcher's, the scenario's, each kind
  /// of fault met and the outcome's class.
  static std::set<std::string> Reached(const ScenarioRun& run, const SweepWatcher& watcher,
                                       const std::vector<sim::FiredFault>& fired);
};
