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
bool systemThreads = false;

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
  void PrintAnswered(RequestAnswer answer, int) override {
    if (answer == RequestAnswer::kThreadNotStarted) ++lost;
  }
  void JobEnded(const JobReport& job) override {
    if (++ended > queued) findings->Add("more jobs ended than were queued: one ended twice");
    paperUsed += job.paperUsed;
    inkUsed += job.inkUsed;
    // A job whose input failed keeps what it printed, if anything.
    const bool wrote = job.end == JobEnd::kPrinted || job.end == JobEnd::kStopped ||
                       (job.end == JobEnd::kCannotRead && job.paperUsed > 0);
    if (wrote) ++filesWritten;
    if (job.end == JobEnd::kStopped && job.paperUsed == 0) ++emptyPrints;
    const bool failed = job.end == JobEnd::kNoFile || job.end == JobEnd::kCannotCreate ||
                        job.end == JobEnd::kCannotWrite || job.end == JobEnd::kCannotRead;
    if (failed) failedJobs.push_back(job);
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
  int lost = 0;         // requests whose thread could not start
  int emptyPrints = 0;  // jobs a stop ended before their first line
  std::vector<JobReport> failedJobs;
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

// What a run of `scenario` makes, measured once a scenario on a run of the
// walk with seed 0 and no faults: the choices among threads, and the calls
// of each kind that a fault can make fail.
struct Measured {
  long long choices = 1;
  int calls[platform::kFaultKinds] = {};
};

SeedResult RunPlanned(const Scenario& scenario, const SeedRun& plan,
                      const std::vector<platform::PlannedFault>& faults, bool record,
                      Measured* measure);

const Measured& MeasuredRun(const Scenario& scenario) {
  static std::map<std::string, Measured> measured;
  const auto found = measured.find(scenario.name);
  if (found != measured.end()) return found->second;
  Measured run;
  const SeedResult first = RunPlanned(scenario, SeedRun{0}, {}, false, &run);
  run.choices = std::max<long long>(1, static_cast<long long>(first.choices));
  return measured.emplace(scenario.name, run).first->second;
}

// The errors each kind of call meets: a full disk, a failing device, a
// refusal, a process out of descriptors or threads, a clock out of range.
std::vector<int> ErrorsOf(platform::Fault kind) {
  using platform::Fault;
  switch (kind) {
    case Fault::kInputOpen:
      return {EACCES, EMFILE, EIO};
    case Fault::kInputRead:
    case Fault::kSeek:
      return {EIO};
    case Fault::kOutputCreate:
      return {ENOSPC, EACCES, EMFILE};
    case Fault::kOutputWrite:
    case Fault::kClose:
    case Fault::kStandardOutput:
      return {ENOSPC, EIO};
    case Fault::kRemove:
    case Fault::kRename:
      return {EACCES, EBUSY};
    case Fault::kThreadStart:
      return {EAGAIN};
    case Fault::kClock:
      return {EINVAL, EOVERFLOW};
  }
  return {EIO};
}

bool StreamKind(platform::Fault kind) {
  using platform::Fault;
  return kind == Fault::kInputRead || kind == Fault::kSeek || kind == Fault::kOutputWrite ||
         kind == Fault::kClose;
}

// The seed's own generator for faults (splitmix64): the scheduler draws
// from another, so a seed's faults never move its schedule's choices.
class FaultDice {
 public:
  explicit FaultDice(std::uint64_t seed) : state_(seed ^ 0x6661756c74736565ULL) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int Below(std::size_t n) { return static_cast<int>(Next() % n); }

 private:
  std::uint64_t state_;
};

}  // namespace

std::vector<platform::PlannedFault> FaultsOfSeed(const Scenario& scenario, std::uint64_t seed) {
  const Measured& measured = MeasuredRun(scenario);
  FaultDice dice(seed);
  const int roll = dice.Below(100);
  const int count = roll < 50 ? 0 : roll < 90 ? 1 : 2;
  std::vector<platform::PlannedFault> faults;
  for (int n = 0; n < count; ++n) {
    // The kinds the run calls; a second fault may also be a call that only
    // a first one brings about (the removal of a cut file), as its first.
    std::vector<std::pair<platform::Fault, int>> kinds;
    for (int k = 0; k < platform::kFaultKinds; ++k) {
      const auto kind = static_cast<platform::Fault>(k);
      if (StreamKind(kind) && !platform::StreamFaultsSupported()) continue;
      if (measured.calls[k] > 0) kinds.emplace_back(kind, measured.calls[k]);
      if (measured.calls[k] == 0 && n > 0) kinds.emplace_back(kind, 1);
    }
    if (kinds.empty()) break;
    const auto [kind, calls] = kinds[static_cast<std::size_t>(dice.Below(kinds.size()))];
    const std::vector<int> errors = ErrorsOf(kind);
    faults.push_back({kind, 1 + dice.Below(static_cast<std::size_t>(calls)),
                      errors[static_cast<std::size_t>(dice.Below(errors.size()))]});
  }
  return faults;
}

std::string DescribeFaults(const std::vector<platform::PlannedFault>& faults) {
  std::string text;
  for (const platform::PlannedFault& fault : faults) {
    if (!text.empty()) text += ", ";
    text += std::string(platform::FaultName(fault.kind)) + " #" + std::to_string(fault.ordinal) +
            " (" + platform::ErrorText(fault.error) + ")";
  }
  return text.empty() ? "none" : text;
}

namespace {

// What tells a run apart in a story's file name: its seed, or a bounded
// schedule's deviations.
std::string StoryName(const SeedRun& plan) {
  if (plan.schedule != platform::Schedule::kBounded) return std::to_string(plan.seed);
  std::string name = DescribeDeviations(plan.deviations);
  std::replace(name.begin(), name.end(), ':', '-');
  std::replace(name.begin(), name.end(), ',', '_');
  return name;
}

}  // namespace

std::string WriteSeedStory(const Scenario& scenario, const SeedRun& plan,
                           const std::string& folder) {
  const SeedResult replay = RunSeed(scenario, plan, true);
  trace::Recording story = replay.recording;
  // Each fault the run met, over every lane at the moment it was met.
  for (const platform::FiredFault& fired : replay.fired) {
    trace::Event mark;
    mark.phase = 'i';
    mark.kind = trace::Kind::kFault;
    mark.category = trace::CategoryOf(mark.kind);
    mark.name = "injected fault: " + DescribeFaults({fired.fault});
    mark.ts = fired.micros;
    mark.text = {{"call", std::string(platform::FaultName(fired.fault.kind)) + " #" +
                              std::to_string(fired.fault.ordinal)},
                 {"error", platform::ErrorText(fired.fault.error)}};
    story.events.push_back(mark);
    story.end = std::max(story.end, mark.ts);
  }
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string base =
      (fs::absolute(folder) /
       (std::string(scenario.name) + "-" + platform::ScheduleName(plan.schedule) +
        (plan.faults || plan.faultsGiven ? "-faults-" : "-") + StoryName(plan)))
          .string();
  const int traceError = platform::WriteWholeFile(base + ".json", trace::TraceJson(story));
  const int timelineError = platform::WriteWholeFile(base + ".svg", trace::TimelineSvg(story));
  if (traceError != 0 || timelineError != 0) {
    return "its trace could not be written in " + folder + ": " +
           platform::ErrorText(traceError != 0 ? traceError : timelineError);
  }
  return "trace: " + base + ".json  timeline: " + base + ".svg";
}

std::string ReplayCommand(const Scenario& scenario, const SeedRun& plan) {
  const std::string which = plan.schedule == platform::Schedule::kBounded
                                ? " --deviations " + DescribeDeviations(plan.deviations)
                                : " --seed " + std::to_string(plan.seed);
  std::string faults;
  if (plan.faultsGiven) {
    faults = " --fault-list " + FaultList(plan.givenFaults);
  } else if (plan.faults) {
    faults = " --faults";
  }
  return std::string(PRINTSIM_SWEEP_EXECUTABLE) + " --scenario " + scenario.name + " --schedule " +
         platform::ScheduleName(plan.schedule) + faults + which;
}

namespace {

// A list as a replay command writes it: its items joined by commas, or
// "none".
std::string JoinList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text.empty() ? "none" : text;
}

// The fields of each item of such a list ("a:b,c:d"), each item `fields`
// long; false for any other text. "none" is the empty list.
bool SplitList(const std::string& text, std::size_t fields,
               std::vector<std::vector<std::string>>& items) {
  items.clear();
  if (text == "none") return true;
  std::vector<std::string> item(1);
  for (const char c : text + ",") {
    if (c == ',' || c == ':') {
      if (item.back().empty()) return false;
      if (c == ':') {
        item.emplace_back();
        continue;
      }
      if (item.size() != fields) return false;
      items.push_back(item);
      item.assign(1, "");
    } else {
      item.back() += c;
    }
  }
  return !items.empty();
}

// A whole decimal number of up to `digits` digits.
bool Decimal(const std::string& text, std::size_t digits, long long& number) {
  if (text.empty() || text.size() > digits ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  number = std::stoll(text);
  return true;
}

}  // namespace

std::string DescribeDeviations(const std::vector<platform::Deviation>& deviations) {
  std::vector<std::string> items;
  for (const platform::Deviation& deviation : deviations) {
    items.push_back(std::to_string(deviation.choice) + ":" + std::to_string(deviation.skip));
  }
  return JoinList(items);
}

bool ParseDeviations(const std::string& text, std::vector<platform::Deviation>& deviations) {
  deviations.clear();
  std::vector<std::vector<std::string>> items;
  if (!SplitList(text, 2, items)) return false;
  for (const std::vector<std::string>& item : items) {
    long long choice = 0;
    long long skip = 0;
    if (!Decimal(item[0], 12, choice) || !Decimal(item[1], 4, skip) || choice == 0 || skip == 0 ||
        (!deviations.empty() && static_cast<std::uint64_t>(choice) <= deviations.back().choice)) {
      return false;
    }
    deviations.push_back({static_cast<std::uint64_t>(choice), static_cast<int>(skip)});
  }
  return true;
}

namespace {

// Runs `plan` and then, while it has deviations left to add, every schedule
// that adds one at a later choice than its last.
void SearchFrom(const Scenario& scenario, const SeedRun& plan, int bound,
                const std::function<void(const SeedRun&, const SeedResult&)>& each,
                const SeedResult* known = nullptr) {
  const SeedResult result = known != nullptr ? *known : RunSeed(scenario, plan);
  if (known == nullptr) each(plan, result);
  if (static_cast<int>(plan.deviations.size()) >= bound) return;
  const std::uint64_t after = plan.deviations.empty() ? 0 : plan.deviations.back().choice;
  for (std::uint64_t choice = after + 1; choice <= result.widths.size(); ++choice) {
    for (int skip = 1; skip < result.widths[choice - 1]; ++skip) {
      SeedRun child = plan;
      child.deviations.push_back({choice, skip});
      SearchFrom(scenario, child, bound, each);
    }
  }
}

}  // namespace

void SearchWithin(const Scenario& scenario, int bound, std::uint64_t part, std::uint64_t parts,
                  const std::function<void(const SeedRun&, const SeedResult&)>& each) {
  SeedRun root;
  root.seed = 0;
  root.schedule = platform::Schedule::kBounded;
  const SeedResult first = RunSeed(scenario, root);
  if (part == 0) each(root, first);
  if (bound == 0) return;
  std::uint64_t dealt = 0;
  for (std::uint64_t choice = 1; choice <= first.widths.size(); ++choice) {
    for (int skip = 1; skip < first.widths[choice - 1]; ++skip) {
      if (dealt++ % parts != part) continue;
      SeedRun child = root;
      child.deviations.push_back({choice, skip});
      SearchFrom(scenario, child, bound, each);
    }
  }
}

void UseSystemThreads(bool use) { systemThreads = use; }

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

bool ScenarioRun::MetFaults() const { return !platform::FiredFaultsForTesting().empty(); }

// What must hold once a checked run is over: no request lost or counted
// twice, the supply accounted for, the printer idle, no file left open,
// the output files the prints of their inputs, every failure said with the
// reason that was injected, and the run failed exactly when one was; and
// its outcome.
struct EndChecks {
  static void Check(const ScenarioRun& run, const SweepWatcher& watcher, int descriptors,
                    const SeedResult& result, bool failed);
  static std::string Outcome(const ScenarioRun& run, const SweepWatcher& watcher);
};

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// What the run said against what it met: each line under the program's
// name with the reason of a fault it met, one for each job that failed and
// each request lost, and a failed run exactly when something was said.
void CheckWhatWasSaid(const SweepWatcher& watcher, const SeedResult& result, bool failed) {
  const std::vector<std::string> said = LinesOf(result.said);
  if (failed != !said.empty()) {
    findings->Add(failed ? "the run failed with nothing said" : "a failure said, the run passed");
  }
  for (const std::string& line : said) {
    const bool reasoned =
        std::any_of(result.fired.begin(), result.fired.end(), [&](const platform::FiredFault& f) {
          return line.find(platform::ErrorText(f.fault.error)) != std::string::npos;
        });
    if (!StartsWith(line, "printsim: ") || !reasoned) {
      findings->Add("said without the reason of a fault the run met: " + line);
    }
  }
  for (const JobReport& job : watcher.failedJobs) {
    // A failed input is said under its own name; a failed output under the
    // output's, which the job does not tell, or the clock's.
    const bool input = job.end == JobEnd::kNoFile || job.end == JobEnd::kCannotRead;
    if (input && std::none_of(said.begin(), said.end(), [&](const std::string& line) {
          return StartsWith(line, "printsim: " + job.file + ": ");
        })) {
      findings->Add(job.file + " failed (" + std::to_string(static_cast<int>(job.end)) +
                    ") and nothing said so");
    }
  }
  const int lostSaid = static_cast<int>(std::count_if(said.begin(), said.end(), [](auto& line) {
    return line.find("인쇄 스레드를 시작할 수 없어 인쇄 요청을 잃었습니다") != std::string::npos;
  }));
  if (lostSaid != watcher.lost) {
    findings->Add(std::to_string(watcher.lost) + " requests lost, " + std::to_string(lostSaid) +
                  " said");
  }
  if (static_cast<int>(said.size()) < watcher.lost + static_cast<int>(watcher.failedJobs.size())) {
    findings->Add(std::to_string(watcher.failedJobs.size()) + " jobs failed and " +
                  std::to_string(watcher.lost) + " requests were lost, " +
                  std::to_string(said.size()) + " failures said");
  }
}

// Cut files the worker said it could not remove: they stay, said, and are
// no output of the run's. Removed here, so that the checks of the outputs
// see the files the run meant to leave.
void ClearSaidLeftovers(const std::string& folder, const std::string& said) {
  for (const std::string& line : LinesOf(said)) {
    const size_t subject = std::string("printsim: ").size();
    const size_t colon = line.find(": 쓰다 만 파일을 지우지 못했습니다", subject);
    if (!StartsWith(line, "printsim: ") || colon == std::string::npos) continue;
    std::error_code error;
    fs::remove(fs::path(folder) / line.substr(subject, colon - subject), error);
  }
}

}  // namespace

void EndChecks::Check(const ScenarioRun& run, const SweepWatcher& watcher, int descriptors,
                      const SeedResult& result, bool failed) {
  if (watcher.queued + watcher.dropped + watcher.lost != run.accepted_) {
    findings->Add(std::to_string(run.accepted_) + " requests accepted, " +
                  std::to_string(watcher.queued) + " queued, " + std::to_string(watcher.dropped) +
                  " dropped for a full queue and " + std::to_string(watcher.lost) + " lost");
  }
  if (watcher.ended != watcher.queued) {
    findings->Add(std::to_string(watcher.queued) + " jobs queued, " +
                  std::to_string(watcher.ended) + " ended");
  }
  CheckWhatWasSaid(watcher, result, failed);
  ClearSaidLeftovers(run.folder(), result.said);
  std::vector<std::string> problems;
  const OutputsRead outputs = ReadOutputs(run.folder(), run.inputs_, run.fullPrints_, problems);
  if (static_cast<int>(outputs.names.size()) != watcher.filesWritten) {
    findings->Add(std::to_string(outputs.names.size()) + " output files for " +
                  std::to_string(watcher.filesWritten) + " jobs that printed");
  }
  int empty = 0;
  for (const std::string& name : outputs.names) {
    std::error_code error;
    empty += fs::file_size(fs::path(run.folder()) / name, error) == 0 && !error;
  }
  if (empty > watcher.emptyPrints) {
    findings->Add(std::to_string(empty) + " empty output files, " +
                  std::to_string(watcher.emptyPrints) + " jobs stopped before their first line");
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

namespace {

// The faults `plan` runs with: the ones given, or the seed's.
std::vector<platform::PlannedFault> FaultsOf(const Scenario& scenario, const SeedRun& plan) {
  if (plan.faultsGiven) return plan.givenFaults;
  if (plan.faults) return FaultsOfSeed(scenario, plan.seed);
  return {};
}

}  // namespace

SeedResult RunSeed(const Scenario& scenario, const SeedRun& plan, bool record) {
  return RunPlanned(scenario, plan, FaultsOf(scenario, plan), record, nullptr);
}

namespace {

// The subsets of `items` smaller than it, smallest first (it holds a few).
template <typename T>
std::vector<std::vector<T>> SmallerSubsets(const std::vector<T>& items) {
  std::vector<std::vector<T>> subsets;
  const unsigned all = 1U << items.size();
  for (std::size_t size = 0; size < items.size(); ++size) {
    for (unsigned mask = 0; mask < all; ++mask) {
      if (static_cast<std::size_t>(__builtin_popcount(mask)) != size) continue;
      std::vector<T> subset;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if ((mask >> i & 1U) != 0) subset.push_back(items[i]);
      }
      subsets.push_back(subset);
    }
  }
  return subsets;
}

bool Fails(const Scenario& scenario, const SeedRun& plan) {
  return !RunSeed(scenario, plan).violations.empty();
}

}  // namespace

SeedRun Shrink(const Scenario& scenario, const SeedRun& failing) {
  SeedRun shrunk = failing;
  for (const std::vector<platform::PlannedFault>& fewer :
       SmallerSubsets(FaultsOf(scenario, failing))) {
    SeedRun trial = shrunk;
    trial.faults = false;
    trial.faultsGiven = true;
    trial.givenFaults = fewer;
    if (Fails(scenario, trial)) {
      shrunk = trial;
      break;
    }
  }
  for (const std::vector<platform::Deviation>& fewer : SmallerSubsets(shrunk.deviations)) {
    SeedRun trial = shrunk;
    trial.deviations = fewer;
    if (Fails(scenario, trial)) {
      shrunk = trial;
      break;
    }
  }
  return shrunk;
}

std::string FaultList(const std::vector<platform::PlannedFault>& faults) {
  std::vector<std::string> items;
  for (const platform::PlannedFault& fault : faults) {
    std::string kind = platform::FaultName(fault.kind);
    std::replace(kind.begin(), kind.end(), ' ', '-');
    items.push_back(kind + ":" + std::to_string(fault.ordinal) + ":" + std::to_string(fault.error));
  }
  return JoinList(items);
}

bool ParseFaultList(const std::string& text, std::vector<platform::PlannedFault>& faults) {
  faults.clear();
  std::vector<std::vector<std::string>> items;
  if (!SplitList(text, 3, items)) return false;
  for (const std::vector<std::string>& item : items) {
    std::string kind = item[0];
    std::replace(kind.begin(), kind.end(), '-', ' ');
    int found = -1;
    for (int k = 0; k < platform::kFaultKinds; ++k) {
      if (kind == platform::FaultName(static_cast<platform::Fault>(k))) found = k;
    }
    long long ordinal = 0;
    long long error = 0;
    if (found < 0 || !Decimal(item[1], 9, ordinal) || !Decimal(item[2], 4, error)) return false;
    faults.push_back(
        {static_cast<platform::Fault>(found), static_cast<int>(ordinal), static_cast<int>(error)});
  }
  return true;
}

namespace {

SeedResult RunPlanned(const Scenario& scenario, const SeedRun& plan,
                      const std::vector<platform::PlannedFault>& faults, bool record,
                      Measured* measure) {
  // Priorities change at points among the choices one run makes, measured
  // on a first run of the scenario (the walk with seed 0), not guessed.
  const long long span = plan.schedule == platform::Schedule::kPriorities && measure == nullptr
                             ? MeasuredRun(scenario).choices
                             : 0;
  const ScratchFolder folder(ScratchFolder::Enter::kYes, ScratchFolder::Where::kMemory);

  Findings found;
  findings = &found;
  ScenarioRun run(folder.path().string());
  SweepWatcher watcher;
  ResetServiceState();
  platform::StartOutputCapture();
  platform::StartErrorCapture();
  const int descriptors = OpenDescriptors();

  platform::VirtualTimeOptions options;
  options.seed = plan.seed;
  options.schedule = plan.schedule;
  options.changeSpan = span;
  options.start = FakeEnv::kStart;
  options.threadName = "runner";
  options.systemThreads = systemThreads;
  options.deviations = plan.deviations;
  platform::ObserveVirtualSteps(CheckState);
  platform::LimitVirtualSteps(kStepLimit);
  platform::PlanFaultsForTesting(faults, measure != nullptr);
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
  if (plan.schedule == platform::Schedule::kBounded)
    result.widths = platform::VirtualChoiceWidths();
  result.virtualMs = platform::VirtualElapsedMs();
  result.recording = simulation.Recording();
  simulation.Stop();
  platform::ObserveVirtualSteps(nullptr);
  WatchService(nullptr);
  result.faults = faults;
  result.fired = platform::FiredFaultsForTesting();
  if (measure != nullptr) {
    for (int k = 0; k < platform::kFaultKinds; ++k) {
      measure->calls[k] = platform::FaultCallsForTesting(static_cast<platform::Fault>(k));
    }
  }
  platform::PlanFaultsForTesting({});
  result.transcript = platform::StopOutputCapture();
  const bool failed = platform::RunFailed();
  result.said = platform::StopErrorCapture();
  // A recorded run replays one whose checks were made already.
  if (!record) {
    EndChecks::Check(run, watcher, descriptors, result, failed);
    result.violations = found.violations;
    result.outcome = EndChecks::Outcome(run, watcher);
  }
  findings = nullptr;
  return result;
}

}  // namespace
