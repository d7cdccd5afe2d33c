#include "tests/sweep/sweep.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/file.h"
#include "platform/standard_output.h"
#include "platform/thread.h"
#include "service/print_request.h"
#include "sim/testing/memory_files.h"
#include "tests/support/fake_env.h"
#include "tests/support/print_form.h"
#include "tests/support/recorded_run.h"
#include "tests/support/registry_rows.h"
#include "tests/support/scratch_folder.h"
#include "tests/sweep/checks.h"
#include "trace/escape.h"
#include "trace/timeline_svg.h"
#include "trace/trace_json.h"

#if defined(_WIN32)
#include <direct.h>
#else
#include <unistd.h>

#include <atomic>
#include <chrono>
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kStepLimit = 5000000;

RegistryStorage registryRows;

// The run in progress and its replay command, written before each run so
// that a crash or a hang can say it without formatting anything.
char inProgress[2048] = "";
int hangBound = 0;  // seconds of wall time a run may take; 0 for no bound
// The runs' folder, named where a process that ends on a signal can still
// read it without a call that allocates.
char runFolderName[4096] = "";

void Say(const char* text) {
#if defined(_WIN32)
  std::fputs(text, stdout);
  std::fflush(stdout);
#else
  for (std::size_t left = std::strlen(text); left > 0;) {
    const ssize_t written = write(STDOUT_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<std::size_t>(written);
  }
#endif
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "a segmentation fault";
#if !defined(_WIN32)
    case SIGBUS:
      return "a bus error";
#endif
    case SIGABRT:
      return "an abort";
    case SIGFPE:
      return "an arithmetic fault";
    case SIGILL:
      return "an illegal instruction";
    default:
      return "a fatal signal";
  }
}

extern "C" void OnCrash(int signal) {
  Say("\nCRASH: ");
  Say(SignalName(signal));
  Say(" in ");
  Say(inProgress[0] != '\0' ? inProgress : "no run\n");
  RemoveRunFolder();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

#if !defined(_WIN32)
// When the run in progress began, in steady milliseconds; 0 between runs.
// Stored after the run's line is written, so that the watchdog that loads
// it may read the line.
std::atomic<long long> runBegan{0};

long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Watches the runs from a system thread of its own, outside the
// simulation: a signal would wait, under ThreadSanitizer, for the spinning
// thread to reach a call it intercepts, and never come.
void WatchForHangs() {
  for (;;) {
    // The system's own sleep, never the simulation's: this thread watches
    // the wall clock outside it (Linux only, like the bound).
    platform::SleepSystemThread(50);
    const long long began = runBegan.load(std::memory_order_acquire);
    if (began != 0 && SteadyMs() - began > 1000LL * hangBound) {
      Say("\nHUNG: past its wall-clock bound, ");
      Say(inProgress);
      RemoveRunFolder();
      _exit(124);
    }
  }
}
#endif

// Notes `plan` as the run in progress, and starts its wall-clock bound.
void BeginRun(const Scenario& scenario, const SeedRun& plan,
              const std::vector<sim::PlannedFault>& faults) {
  std::snprintf(inProgress, sizeof inProgress,
                "%s %s seed %llu (faults %s; deviations %s)\n  replay: %s\n", scenario.name,
                sim::ScheduleName(plan.schedule), static_cast<unsigned long long>(plan.seed),
                FaultList(faults).c_str(), DescribeDeviations(plan.deviations).c_str(),
                ReplayCommand(scenario, plan).c_str());
#if !defined(_WIN32)
  runBegan.store(SteadyMs(), std::memory_order_release);
#endif
}

void EndRun() {
#if !defined(_WIN32)
  runBegan.store(0, std::memory_order_release);
#endif
  inProgress[0] = '\0';
}

// What a run of `scenario` makes, measured once a scenario on a run of the
// walk with seed 0 and no faults: the choices among threads, and the calls
// of each kind that a fault can make fail.
struct Measured {
  long long choices = 1;
  int calls[platform::kFaultKinds] = {};
};

SeedResult RunPlanned(const Scenario& scenario, const SeedRun& plan,
                      const std::vector<sim::PlannedFault>& faults, bool record, Measured* measure);

const Measured& MeasuredRun(const Scenario& scenario) {
  static std::map<std::string, Measured> measured;
  const auto found = measured.find(scenario.name);
  if (found != measured.end()) return found->second;
  Measured run;
  const SeedResult first = RunPlanned(scenario, SeedRun{0}, {}, false, &run);
  run.choices = std::max<long long>(1, static_cast<long long>(first.choices));
  return measured.emplace(scenario.name, run).first->second;
}

}  // namespace

// The folder is empty between runs and, where the runs' files are kept in
// memory, during them too; a folder on disk that a crashed run left files
// in stays, with them, to be looked at.
void RemoveRunFolder() {
  if (runFolderName[0] == '\0') return;
#if defined(_WIN32)
  _rmdir(runFolderName);
#else
  rmdir(runFolderName);
#endif
}

std::vector<sim::PlannedFault> FaultsOf(const Scenario& scenario, const SeedRun& plan) {
  switch (plan.faults.from) {
    case FaultChoice::From::kList:
      return plan.faults.list;
    case FaultChoice::From::kSeed:
      return FaultsOfDice(MeasuredRun(scenario).calls, plan.seed);
    case FaultChoice::From::kNone:
      break;
  }
  return {};
}

std::vector<sim::PlannedFault> EachSingleFault(const Scenario& scenario) {
  return SingleFaults(MeasuredRun(scenario).calls);
}

SeedResult RunSeed(const Scenario& scenario, const SeedRun& plan, bool record) {
  return RunPlanned(scenario, plan, FaultsOf(scenario, plan), record, nullptr);
}

std::string SeedStory::Told() const {
  return error.empty() ? "trace: " + trace + "  timeline: " + timeline : error;
}

SeedStory WriteSeedStory(const Scenario& scenario, const SeedRun& plan, const std::string& folder) {
  const SeedResult replay = RunSeed(scenario, plan, true);
  trace::Recording story = replay.recording;
  // Each fault the run met, over every lane at the moment it was met.
  for (const sim::FiredFault& fired : replay.fired) {
    trace::Event mark;
    mark.phase = 'i';
    mark.kind = trace::Kind::kFault;
    mark.category = trace::CategoryOf(mark.kind);
    mark.name = trace::ValidUtf8("injected fault: " + DescribeFaults({fired.fault}));
    mark.ts = fired.micros;
    mark.text = {{"call", std::string(platform::FaultName(fired.fault.kind)) + " #" +
                              std::to_string(fired.fault.ordinal)},
                 {"error", trace::ValidUtf8(platform::ErrorText(fired.fault.error))}};
    story.events.push_back(mark);
    story.end = std::max(story.end, mark.ts);
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    // Why the folder could not be made (its parent's permission), not the
    // missing folder the writes would meet.
    SeedStory unwritten;
    unwritten.error = "its trace could not be written in " + folder + ": " + error.message();
    return unwritten;
  }
  const std::string base = (fs::absolute(folder) / StoryName(scenario, plan)).string();
  const int traceError = platform::WriteWholeFile(base + ".json", trace::TraceJson(story));
  const int timelineError = platform::WriteWholeFile(base + ".svg", trace::TimelineSvg(story));
  SeedStory written;
  if (traceError != 0 || timelineError != 0) {
    written.error = "its trace could not be written in " + folder + ": " +
                    platform::ErrorText(traceError != 0 ? traceError : timelineError);
    return written;
  }
  written.trace = base + ".json";
  written.timeline = base + ".svg";
  return written;
}

void SayCrashesAndHangs(int hangSeconds) {
#if defined(_WIN32)
  for (const int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGILL}) std::signal(signal, OnCrash);
#else
  // A stack that overflows leaves no room for the handler: it runs on a
  // stack of its own. Fibers run on this thread, so their overflows are
  // told too; a simulated thread on a system thread of its own is not.
  static std::vector<char> crashStack(std::size_t{64} * 1024);
  stack_t alternate{};
  alternate.ss_sp = crashStack.data();
  alternate.ss_size = crashStack.size();
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_handler = OnCrash;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
    sigaction(signal, &action, nullptr);
  }
#endif
  hangBound = hangSeconds;
#if !defined(_WIN32)
  // A system thread outside the simulation, which no platform thread can be
  // while virtual time runs: it takes no lock and only reads atomics.
  if (hangSeconds > 0) platform::StartSystemThread(WatchForHangs);
#endif
}

const Scenario* FindScenario(const std::string& name) {
  for (const Scenario& scenario : Scenarios()) {
    if (name == scenario.name) return &scenario;
  }
  return nullptr;
}

void ScenarioRun::WriteInput(const std::string& name, const std::string& content) {
  sim::WriteFileForTesting(folder_ + "/" + name, content);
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

void ScenarioRun::Violation(const std::string& what) { CurrentFindings().Add(what); }

void ScenarioRun::Outcome(const std::string& outcome) { outcome_ = outcome; }

bool ScenarioRun::MetFaults() const { return !sim::FiredFaultsForTesting().empty(); }

namespace {

// The folder a run works in, emptied after it: one for every run of the
// process, since a folder made and removed for each run costs more than the
// run's own files. Where it can, its files are kept in memory, where a run's
// names of its own folder's files are the memory's whatever the working
// folder: a seed's system calls cost more than the rest of its run, so it
// is entered only where it is on disk.
class RunFolder {
 public:
  RunFolder() {
    static const ScratchFolder scratch(ScratchFolder::Enter::kNo, ScratchFolder::Where::kMemory);
    static const fs::path from = fs::current_path();
    path_ = scratch.path();
    if (runFolderName[0] == '\0') {
      // A name too long to keep whole is not kept: a cut one names another.
      const std::string name = path_.string();
      if (name.size() < sizeof runFolderName) {
        std::memcpy(runFolderName, name.c_str(), name.size() + 1);
      }
    }
    from_ = from;
    inMemory_ = sim::KeepFolderInMemoryForTesting(path_.string());
    if (!inMemory_) fs::current_path(path_);
  }
  ~RunFolder() {
    // A run's files are all in memory when the folder is kept there.
    if (inMemory_) {
      sim::KeepFolderInMemoryForTesting("");
      return;
    }
    std::error_code ignored;
    fs::current_path(from_, ignored);
    for (fs::directory_iterator it(path_, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      // What the listing tells of each entry spares a call to ask.
      std::error_code error;
      if (it->is_directory(error)) {
        fs::remove_all(it->path(), error);
      } else {
        fs::remove(it->path(), error);
      }
    }
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  fs::path from_;
  bool inMemory_ = false;
};

// What one run of a plan sets in the process and takes down again, in one
// place and in order: the run's name for a crash's message, its folder, its
// findings, a fresh service, the captures of what it says, and its faults.
class RunScope {
 public:
  RunScope(const Scenario& scenario, const SeedRun& plan,
           const std::vector<sim::PlannedFault>& faults, bool countCalls) {
    BeginRun(scenario, plan, faults);
    folder_ = std::make_unique<RunFolder>();
    SetFindings(&found_);
    ResetServiceState();
    platform::StartOutputCapture();
    platform::StartErrorCapture();
    openFiles_ = OpenFiles();
    sim::PlanFaultsForTesting(faults, countCalls);
  }
  ~RunScope() {
    if (!ended_) Takedown(nullptr);
    SetFindings(nullptr);
    folder_.reset();
    // The next run is a program of its own: this one's inputs protect none
    // of its files.
    platform::ReleaseRunFiles();
    EndRun();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  const RunFolder& folder() const { return *folder_; }
  Findings& found() { return found_; }
  int openFiles() const { return openFiles_; }

  /// Ends the faults and the captures, once the run's threads have: what
  /// fired, what was counted, what was printed and said.
  void End(SeedResult& result, Measured* measure, bool& failed) {
    result.fired = sim::FiredFaultsForTesting();
    if (measure != nullptr) {
      for (int k = 0; k < platform::kFaultKinds; ++k) {
        measure->calls[k] = sim::FaultCallsForTesting(static_cast<platform::Fault>(k));
      }
    }
    Takedown(&result);
    failed = failed_;
  }

 private:
  void Takedown(SeedResult* result) {
    ended_ = true;
    sim::PlanFaultsForTesting({});
    std::string transcript = platform::StopOutputCapture();
    failed_ = platform::RunFailed();
    std::string said = platform::StopErrorCapture();
    if (result != nullptr) {
      result->transcript = std::move(transcript);
      result->said = std::move(said);
    }
  }

  std::unique_ptr<RunFolder> folder_;
  Findings found_;
  int openFiles_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

SeedResult RunPlanned(const Scenario& scenario, const SeedRun& plan,
                      const std::vector<sim::PlannedFault>& faults, bool record,
                      Measured* measure) {
  // Priorities change at points among the choices one run makes, measured
  // on a first run of the scenario (the walk with seed 0), not guessed.
  const long long span = plan.schedule == sim::Schedule::kPriorities && measure == nullptr
                             ? MeasuredRun(scenario).choices
                             : 0;
  RunScope scope(scenario, plan, faults, measure != nullptr);
  Findings& found = scope.found();
  ScenarioRun run(scope.folder().path().string(), plan.seed, plan.commands);
  SweepWatcher watcher;

  sim::VirtualTimeOptions options;
  options.seed = plan.seed;
  options.schedule = plan.schedule;
  options.changeSpan = span;
  options.start = FakeEnv::kStart;
  options.threadName = "runner";
  options.systemThreads = plan.systemThreads;
  options.deviations = plan.deviations;
  options.keepChoiceWidths = plan.schedule == sim::Schedule::kBounded;
  options.stepCheck = CheckState;
  options.stepLimit = kStepLimit;
  // Recorded, the run is watched by the recorder instead: the checks of the
  // watcher were made on the run it replays.
  RecordedRun simulation(options, record ? std::string("printsim_sweep ") + scenario.name : "");
  if (!record) WatchService(&watcher);

  scenario.run(run);
  if (!WaitForPrintThreads(24 * 3600 * 1000)) found.Add("print threads still run a day later");
  SeedResult result;
  result.machine = sim::VirtualMachineInUse();
  result.steps = sim::VirtualStepsForTesting();
  result.threadsRefused = sim::VirtualThreadsRefusedForTesting();
  result.choices = sim::VirtualChoicesForTesting();
  result.choiceHash = sim::VirtualChoiceHashForTesting();
  result.widths = sim::VirtualChoiceWidthsForTesting();
  result.virtualMs = sim::VirtualElapsedMs();
  result.recording = simulation.Recording();
  simulation.Stop();
  WatchService(nullptr);
  result.faults = faults;
  bool failed = false;
  scope.End(result, measure, failed);
  // A recorded run replays one whose checks were made already.
  if (!record) {
    const FinishedFiles finished;  // the print threads have ended
    EndChecks::Check(run, watcher, scope.openFiles(), result.said, result.fired, failed);
    result.violations = found.violations();
    result.outcome = EndChecks::Outcome(run, watcher);
    result.outcomeClass = EndChecks::Class(run);
    result.reached = EndChecks::Reached(run, watcher, result.fired);
  }
  return result;
}

}  // namespace
