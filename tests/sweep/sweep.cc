#include "tests/sweep/sweep.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "platform/file.h"
#include "platform/standard_output.h"
#include "service/events.h"
#include "service/print_request.h"
#include "tests/support/conservation.h"
#include "tests/support/fake_env.h"
#include "tests/support/print_form.h"
#include "tests/support/recorded_run.h"
#include "tests/support/registry_rows.h"
#include "tests/support/scratch_folder.h"
#include "trace/timeline_svg.h"
#include "trace/trace_json.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kStepLimit = 5000000;
constexpr size_t kViolationsKept = 8;

RegistryStorage registryRows;

// What the checks found, kept by the one thread that runs at a time: every
// write happens at a scheduling point or in an event, and the scheduler's
// hand-over orders them, so they need no lock of their own.
struct Findings {
  std::vector<std::string> violations;

  // Keeps the first time each kind of violation was seen, and where.
  void Add(const std::string& what) {
    if (violations.size() >= kViolationsKept || !seen.insert(what).second) return;
    if (!platform::VirtualTimeRunning()) {
      violations.push_back(what + " (at the end)");
      return;
    }
    char where[96];
    std::snprintf(where, sizeof where, " (step %llu, %lld ms)",
                  static_cast<unsigned long long>(platform::VirtualSteps()),
                  platform::VirtualElapsedMs());
    violations.push_back(what + where);
  }

 private:
  std::set<std::string> seen;
};

Findings* findings = nullptr;

// Counts the service's events and checks each as it comes.
class SweepWatcher final : public ServiceWatcher {
 public:
  void WorkerStarted() override {
    if (++workers > 1) findings->Add("two workers at once");
  }
  void WorkerEnded() override { --workers; }
  void JobQueued(const std::string&, const std::string&, int length) override {
    ++queued;
    if (length > kQueueSlots) findings->Add("the queue holds " + std::to_string(length));
  }
  void QueueFull(const std::string&, const std::string&) override { ++dropped; }
  void JobEnded(const JobReport& job) override {
    if (++ended > queued) findings->Add("more jobs ended than were queued: one ended twice");
    paperUsed += job.paperUsed;
    inkUsed += job.inkUsed;
    const bool wrote = job.end == JobEnd::kPrinted || job.end == JobEnd::kStopped ||
                       job.end == JobEnd::kCannotRead;
    if (wrote) ++filesWritten;
    if (job.end == JobEnd::kPrinted && (job.paperUsed != static_cast<double>(job.pages) ||
                                        job.inkUsed != static_cast<double>(job.ink))) {
      findings->Add(job.file + " printed whole but consumed " + std::to_string(job.paperUsed) +
                    " sheets and " + std::to_string(job.inkUsed) + " ink, measured " +
                    std::to_string(job.pages) + " and " + std::to_string(job.ink));
    }
    if (job.paperUsed > static_cast<double>(job.pages) ||
        job.inkUsed > static_cast<double>(job.ink)) {
      findings->Add(job.file + " consumed more than its measure");
    }
    if (!wrote && (job.paperUsed != 0 || job.inkUsed != 0)) {
      findings->Add(job.file + " consumed supply without a print");
    }
    ++ends[static_cast<int>(job.end)];
  }

  int workers = 0;
  int queued = 0;
  int dropped = 0;
  int ended = 0;
  int filesWritten = 0;
  double paperUsed = 0;
  double inkUsed = 0;
  int ends[7] = {};
};

// Run at every scheduling point while the service lock is free: what the
// shared state must never show.
void CheckState() {
  ServiceState& s = Service();
  if (!s.lock.TryLock()) return;
  if (s.queue.queueCount < 0 || s.queue.queueCount > kQueueSlots) {
    findings->Add("the queue holds " + std::to_string(s.queue.queueCount));
  }
  if (s.supply.paper < 0 || s.supply.ink < 0) {
    findings->Add("the supply fell below zero: " + std::to_string(s.supply.paper) + " sheets, " +
                  std::to_string(s.supply.ink) + " ink");
  }
  if (s.queue.queueCount > 0 && s.printer == PrinterState::kIdle) {
    findings->Add("a job waits with no worker");
  }
  if (s.printer != PrinterState::kIdle && s.queue.queueCount == 0) {
    findings->Add("a worker runs with nothing left to print");
  }
  s.lock.Unlock();
}

// The process's open descriptors, or -1 where the system does not list them
// (under Wine the listing is the emulator's own, busy with its helpers).
int OpenDescriptors() {
#if defined(_WIN32)
  return -1;
#else
  std::error_code error;
  int count = 0;
  for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return error ? -1 : count;
#endif
}

// The choices a run of `scenario` makes, measured once a scenario.
long long ChoicesOfOneRun(const Scenario& scenario) {
  static std::map<std::string, long long> measured;
  const auto found = measured.find(scenario.name);
  if (found != measured.end()) return found->second;
  const SeedResult first = RunSeed(scenario, 0, platform::Schedule::kRandomWalk, false);
  const long long choices = std::max<long long>(1, static_cast<long long>(first.choices));
  measured.emplace(scenario.name, choices);
  return choices;
}

}  // namespace

std::string WriteSeedStory(const Scenario& scenario, std::uint64_t seed,
                           platform::Schedule schedule, const std::string& folder) {
  const SeedResult replay = RunSeed(scenario, seed, schedule, true);
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string base =
      (fs::absolute(folder) / (std::string(scenario.name) + "-" + platform::ScheduleName(schedule) +
                               "-" + std::to_string(seed)))
          .string();
  const int traceError =
      platform::WriteWholeFile(base + ".json", trace::TraceJson(replay.recording));
  const int timelineError =
      platform::WriteWholeFile(base + ".svg", trace::TimelineSvg(replay.recording));
  if (traceError != 0 || timelineError != 0) {
    return "its trace could not be written in " + folder + ": " +
           platform::ErrorText(traceError != 0 ? traceError : timelineError);
  }
  return "trace: " + base + ".json  timeline: " + base + ".svg";
}

std::string ReplayCommand(const Scenario& scenario, std::uint64_t seed,
                          platform::Schedule schedule) {
  return std::string(PRINTSIM_SWEEP_EXECUTABLE) + " --scenario " + scenario.name + " --schedule " +
         platform::ScheduleName(schedule) + " --seed " + std::to_string(seed);
}

const Scenario* FindScenario(const std::string& name) {
  for (const Scenario& scenario : Scenarios()) {
    if (name == scenario.name) return &scenario;
  }
  return nullptr;
}

void ScenarioRun::WriteInput(const std::string& name, const std::string& content) {
  std::ofstream(folder_ + "/" + name, std::ios::binary) << content;
  inputs_.push_back(name);
  fullPrints_.push_back(FullPrint(content));
}

void ScenarioRun::SetUsers(const std::vector<std::string>& names) {
  RegisterUsers(registryRows, names);
}

void ScenarioRun::StartLevels(const Supply& supply) {
  start_ = supply;
  SetPrinterLevels(supply);
}

void ScenarioRun::Accepted(int requests) { accepted_ += requests; }

void ScenarioRun::Added(const Supply& supply) {
  added_.paper += supply.paper;
  added_.ink += supply.ink;
}

void ScenarioRun::Violation(const std::string& what) { findings->Add(what); }

void ScenarioRun::Outcome(const std::string& outcome) { outcome_ = outcome; }

// What must hold once a checked run is over: no request lost or counted
// twice, the supply accounted for, the printer idle, no file left open,
// the output files the prints of their inputs; and its outcome.
struct EndChecks {
  static void Check(const ScenarioRun& run, const SweepWatcher& watcher, int descriptors);
  static std::string Outcome(const ScenarioRun& run, const SweepWatcher& watcher);
};

void EndChecks::Check(const ScenarioRun& run, const SweepWatcher& watcher, int descriptors) {
  if (watcher.queued + watcher.dropped != run.accepted_) {
    findings->Add(std::to_string(run.accepted_) + " requests accepted, " +
                  std::to_string(watcher.queued) + " queued and " +
                  std::to_string(watcher.dropped) + " dropped for a full queue");
  }
  if (watcher.ended != watcher.queued) {
    findings->Add(std::to_string(watcher.queued) + " jobs queued, " +
                  std::to_string(watcher.ended) + " ended");
  }
  std::vector<std::string> problems;
  const OutputsRead outputs = ReadOutputs(run.folder(), run.inputs_, run.fullPrints_, problems);
  if (static_cast<int>(outputs.names.size()) != watcher.filesWritten) {
    findings->Add(std::to_string(outputs.names.size()) + " output files for " +
                  std::to_string(watcher.filesWritten) + " jobs that printed");
  }
  if (outputs.stamps != watcher.paperUsed || outputs.ink != watcher.inkUsed) {
    findings->Add("the files hold " + std::to_string(outputs.stamps) + " pages and " +
                  std::to_string(outputs.ink) + " ink, the jobs consumed " +
                  std::to_string(watcher.paperUsed) + " and " + std::to_string(watcher.inkUsed));
  }
  const std::vector<std::string> conservation =
      ConservationProblems(run.start_, run.added_, outputs);
  problems.insert(problems.end(), conservation.begin(), conservation.end());
  for (const std::string& problem : problems) findings->Add(problem);
  if (descriptors >= 0 && OpenDescriptors() != descriptors) {
    findings->Add("a file was left open: " + std::to_string(OpenDescriptors() - descriptors) +
                  " descriptors more than at the start");
  }
}

// In the scenario's words, with how its jobs ended.
std::string EndChecks::Outcome(const ScenarioRun& run, const SweepWatcher& watcher) {
  char counts[128];
  std::snprintf(counts, sizeof counts, " | %d printed, %d stopped, %d short, %d dropped",
                watcher.ends[static_cast<int>(JobEnd::kPrinted)],
                watcher.ends[static_cast<int>(JobEnd::kStopped)],
                watcher.ends[static_cast<int>(JobEnd::kShortOfSupply)], watcher.dropped);
  return run.outcome_ + counts;
}

SeedResult RunSeed(const Scenario& scenario, std::uint64_t seed, platform::Schedule schedule,
                   bool record) {
  // Priorities change at points among the choices one run makes, measured
  // on a first run of the scenario (the walk with seed 0), not guessed.
  const long long span =
      schedule == platform::Schedule::kPriorities ? ChoicesOfOneRun(scenario) : 0;
  const ScratchFolder folder(ScratchFolder::Enter::kYes, ScratchFolder::Where::kMemory);

  Findings found;
  findings = &found;
  ScenarioRun run;
  run.folder_ = folder.path().string();
  SweepWatcher watcher;
  ResetServiceState();
  platform::StartOutputCapture();
  const int descriptors = OpenDescriptors();

  platform::VirtualTimeOptions options;
  options.seed = seed;
  options.schedule = schedule;
  options.changeSpan = span;
  options.start = FakeEnv::kStart;
  options.threadName = "runner";
  platform::ObserveVirtualSteps(CheckState);
  platform::LimitVirtualSteps(kStepLimit);
  // Recorded, the run is watched by the recorder instead: the checks of the
  // watcher were made on the run it replays.
  RecordedRun simulation(options, record ? std::string("printsim_sweep ") + scenario.name : "");
  if (!record) WatchService(&watcher);

  scenario.run(run);
  if (!WaitForPrintThreads(24 * 3600 * 1000)) found.Add("print threads still run a day later");
  SeedResult result;
  result.steps = platform::VirtualSteps();
  result.choices = platform::VirtualChoices();
  result.choiceHash = platform::VirtualChoiceHash();
  result.virtualMs = platform::VirtualElapsedMs();
  result.recording = simulation.Recording();
  simulation.Stop();
  platform::ObserveVirtualSteps(nullptr);
  WatchService(nullptr);
  result.transcript = platform::StopOutputCapture();
  // A recorded run replays one whose checks were made already.
  if (!record) {
    EndChecks::Check(run, watcher, descriptors);
    result.violations = found.violations;
    result.outcome = EndChecks::Outcome(run, watcher);
  }
  findings = nullptr;
  return result;
}
