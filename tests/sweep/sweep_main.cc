// printsim_sweep: the seed sweep. Runs each scenario under many seeds, with
// a random walk and with priorities, and says every seed whose run broke an
// invariant, with the command that replays it.
//
//   printsim_sweep [--scenario NAME]... [--seeds N] [--first N] [--schedule walk|pct|machine|both]
//                  [--faults] [--stories FOLDER]
//   printsim_sweep --scenario NAME --schedule walk|pct|machine [--faults] --seed N
//                  (one seed, told in full)
//   printsim_sweep [--scenario NAME]... --schedule bounded --bound K   (every schedule
//                  within K deviations of the bounded one)
//   printsim_sweep --scenario NAME --schedule bounded --deviations C:S,...   (one, in full)
//
// A failing seed leaves its trace and timeline in the stories folder
// (default: sweep-stories in the build folder).
#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/standard_output.h"
#include "platform/thread.h"
#include "run/options.h"
#include "run/run.h"
#include "tests/sweep/options.h"
#include "tests/sweep/search.h"
#include "tests/sweep/sweep.h"
#include "tests/sweep/verdict.h"

namespace {

using Options = SweepOptions;

const char* const kProgram = kSweepProgram;
bool systemThreadsUsed = false;  // --system-threads, for messages
constexpr char kNotAlike[] = "run again, the seed made other choices or printed otherwise";

// Ends the sweep, status 2, when the system refused a run's simulated
// threads their threads or stacks: the run met the machine's limits, and
// its checks would blame the program for them.
void StopOnRefusedThreads(const Scenario& scenario, const SeedRun& plan, const SeedResult& result) {
  if (result.threadsRefused == 0) return;
  std::fprintf(stderr,
               "%s: %s %s seed %llu: the system refused %d simulated threads a %s (a limit on "
               "threads, as ulimit -u or prlimit --nproc sets, or on memory); the run proves "
               "nothing, and the sweep stops\n",
               kProgram, scenario.name, sim::ScheduleName(plan.schedule),
               static_cast<unsigned long long>(plan.seed), result.threadsRefused,
               systemThreadsUsed ? "system thread" : "fiber's stack");
  std::exit(2);
}

// The most simulated threads a scenario keeps at once (the burst's eight
// and their print threads, with room): what --system-threads needs to start.
constexpr int kSystemThreadsNeeded = 128;

// Whether this process may start the system threads --system-threads
// needs; said when not.
bool SystemThreadsAllowed() {
  const int available = platform::SystemThreadsAvailableForTesting(kSystemThreadsNeeded);
  if (available >= kSystemThreadsNeeded) return true;
  std::fprintf(stderr,
               "%s: --system-threads: only %d system threads could start here, and a scenario "
               "keeps up to %d (a limit on threads, as ulimit -u or prlimit --nproc sets)\n",
               kProgram, available, kSystemThreadsNeeded);
  return false;
}

// Says a run that broke a check, shrunk first to the fewest faults and
// deviations that still break one: what it broke, its faults and
// deviations, what it said, the command that replays it, and its story;
// and what the report keeps of it.
FailureRecord SayViolation(const Scenario& scenario, const SeedRun& failing,
                           const SeedResult& found, const std::string& stories) {
  const SeedRun plan = Shrink(scenario, failing);
  const bool shrunk = plan.faults.from != failing.faults.from ||
                      plan.faults.list.size() != failing.faults.list.size() ||
                      plan.deviations.size() != failing.deviations.size() ||
                      plan.commands != failing.commands;
  const SeedResult result = shrunk ? RunSeed(scenario, plan) : found;
  const bool bounded = plan.schedule == sim::Schedule::kBounded;
  std::printf(
      "VIOLATION %s %s %s (%s%s):\n", scenario.name, bounded ? "deviations" : "seed",
      bounded ? DescribeDeviations(plan.deviations).c_str() : std::to_string(plan.seed).c_str(),
      sim::ScheduleName(plan.schedule), plan.faults.any() ? ", faults" : "");
  if (!result.machine.empty()) std::printf("  machine: %s\n", result.machine.c_str());
  for (const std::string& violation : result.violations) std::printf("  %s\n", violation.c_str());
  if (plan.faults.any()) {
    std::printf("  faults: %s; met: %zu\n", DescribeFaults(result.faults).c_str(),
                result.fired.size());
  }
  if (shrunk) {
    std::printf("  shrunk from: faults %s, deviations %s%s\n", DescribeFaults(found.faults).c_str(),
                DescribeDeviations(failing.deviations).c_str(),
                plan.commands != failing.commands
                    ? (", commands all; to " + std::to_string(plan.commands.size()) + " of them (" +
                       DescribeCommands(plan.commands) + ")")
                          .c_str()
                    : "");
  }
  if (!result.said.empty()) {
    std::printf("  said:\n");
    for (size_t at = 0; at < result.said.size();) {
      const size_t end = result.said.find('\n', at);
      std::printf("    %s\n", result.said.substr(at, end - at).c_str());
      at = end == std::string::npos ? end : end + 1;
    }
  }
  // A run that did not repeat itself shows it only when run twice again.
  const bool twice = std::find(found.violations.begin(), found.violations.end(), kNotAlike) !=
                     found.violations.end();
  FailureRecord record;
  record.scenario = scenario.name;
  record.schedule = sim::ScheduleName(plan.schedule);
  record.seed = plan.seed;
  record.deviations = DescribeDeviations(plan.deviations);
  record.machine = result.machine;
  record.faults = FaultList(result.faults);
  record.violations = result.violations;
  record.replay = ReplayCommand(scenario, plan) + (twice ? " --twice 1" : "");
  std::printf("  replay: %s\n", record.replay.c_str());
  const SeedStory story = WriteSeedStory(scenario, plan, stories);
  record.trace = story.trace;
  record.timeline = story.timeline;
  record.storyError = story.error;
  std::printf("  %s\n", story.Told().c_str());
  return record;
}

// The simulation testers' guard: the same seed must make the same choices
// and print the same, or a seed replays nothing. True when it did.
bool CheckRunsAlike(const Scenario& scenario, const SeedRun& plan, SeedResult& result) {
  const SeedResult again = RunSeed(scenario, plan);
  if (again.choiceHash == result.choiceHash && again.transcript == result.transcript) return true;
  result.violations.push_back(kNotAlike);
  return false;
}

// --seed: one seed, its transcript and its outcome told in full.
int ReplayOneSeed(const Options& options) {
  const Scenario& scenario = *options.scenarios.front();
  const sim::Schedule schedule = options.schedules.front();
  SeedRun plan{options.first,         schedule,        options.faults, {},
               options.systemThreads, options.commands};
  if (schedule == sim::Schedule::kBounded) {
    plan.seed = 0;
    plan.deviations = options.deviations;
  }
  SeedResult result = RunSeed(scenario, plan);
  StopOnRefusedThreads(scenario, plan, result);
  if (options.twice > 0) CheckRunsAlike(scenario, plan, result);
  std::printf("%s", result.transcript.c_str());
  const std::string machine = result.machine.empty() ? "" : ", " + result.machine;
  const std::string named =
      result.outcomeClass.empty() ? "" : " (class " + result.outcomeClass + ")";
  std::printf("\n== %s seed %llu (%s%s): %llu steps, %lld ms of virtual time, outcome %s%s\n",
              scenario.name, static_cast<unsigned long long>(options.first),
              sim::ScheduleName(schedule), machine.c_str(),
              static_cast<unsigned long long>(result.steps), result.virtualMs,
              result.outcome.c_str(), named.c_str());
  std::string reached;
  for (const std::string& state : result.reached) reached += (reached.empty() ? "" : ", ") + state;
  std::printf("reached: %s\n", reached.empty() ? "none" : reached.c_str());
  if (options.faults.any()) {
    std::printf("faults: %s\n", DescribeFaults(result.faults).c_str());
  }
  if (!result.violations.empty()) {
    SayViolation(scenario, plan, result, options.stories);
    return 1;
  }
  std::printf("every check held\n");
  return 0;
}

// Sweeps `scenario` under `schedule` as the options ask: its seeds (this
// process's part of them) or its bounded search; each failure said (the
// first three) and kept for the report.
// The stop signal (SIGINT, SIGTERM) that asked the sweep to end, or 0: the
// run in flight finishes, and what ran is judged and written.
volatile std::sig_atomic_t stopAsked = 0;

extern "C" void AskToStop(int signal) { stopAsked = signal; }

void StopOnInterrupt() {
  for (const int signal : {SIGINT, SIGTERM}) {
#if defined(_WIN32)
    std::signal(signal, AskToStop);
#else
    struct sigaction action {};
    action.sa_handler = AskToStop;
    action.sa_flags = SA_RESTART;  // a seed's own calls go on as if nothing came
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
#endif
  }
}

// Each run's outcome, for --outcomes: what two builds' sweeps compare.
std::string runOutcomes;

SweepSummary SweepOne(const Options& options, const Scenario& scenario, sim::Schedule schedule,
                      std::vector<FailureRecord>& failures) {
  const auto began = std::chrono::steady_clock::now();
  SweepSummary summary;
  summary.scenario = scenario.name;
  summary.schedule = sim::ScheduleName(schedule);
  summary.faults = options.faults.any() || options.faultEach;
  summary.systemThreads = options.systemThreads;
  summary.bound = schedule == sim::Schedule::kBounded ? options.bound : 0;
  summary.parts = options.parts;
  summary.partsRun = {options.part};
  summary.seeds = schedule == sim::Schedule::kBounded ? 0 : options.seeds;
  std::uint64_t searched = 0;  // the bounded search's runs so far
  auto take = [&](std::uint64_t place, const SeedRun& plan, SeedResult& result) {
    StopOnRefusedThreads(scenario, plan, result);
    if (summary.twice < options.twice) {
      ++summary.twice;
      summary.alike += CheckRunsAlike(scenario, plan, result) ? 1 : 0;
    }
    summary.Take(place, result);
    if (!options.outcomes.empty()) {
      runOutcomes += summary.Key() + " " + std::to_string(place) + " " +
                     OutcomeDigest(result.outcome) +
                     (result.violations.empty() ? "" : " violated") + "\n";
    }
    if (result.violations.empty() || summary.violated > 3) return;
    failures.push_back(SayViolation(scenario, plan, result, options.stories));
  };
  const auto searchedRun = [&](const SeedRun& plan, const SeedResult& result) {
    SeedResult checked = result;
    take(searched++, plan, checked);
  };
  if (schedule == sim::Schedule::kBounded && !options.faultEach) {
    SearchWithin(scenario, options.bound, options.part, options.parts, searchedRun, {},
                 options.systemThreads);
  }
  if (schedule == sim::Schedule::kBounded && options.faultEach) {
    // Each single fault with every schedule near the bounded one; the parts
    // share the faults out.
    const std::vector<sim::PlannedFault> singles = EachSingleFault(scenario);
    for (std::size_t i = 0; i < singles.size(); ++i) {
      if (i % options.parts != options.part) continue;
      SearchWithin(scenario, options.bound, 0, 1, searchedRun, FaultChoice::List({singles[i]}),
                   options.systemThreads);
    }
  }
  for (std::uint64_t place = 0; schedule != sim::Schedule::kBounded && place < options.seeds;
       ++place) {
    if (stopAsked != 0) {
      // Judged as the sweep of the seeds that ran.
      summary.seeds = place;
      summary.interrupted = true;
      break;
    }
    if (place % options.parts != options.part) continue;
    const SeedRun plan{options.first + place, schedule, options.faults, {}, options.systemThreads};
    SeedResult result = RunSeed(scenario, plan);
    take(place, plan, result);
  }
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return summary;
}

// Says the verdict on each summary; writes the report and the picture
// where the options ask; 0 when every check held and every claim judged
// was reached.
int SayVerdicts(const Options& options, const std::vector<SweepSummary>& summaries,
                const std::vector<FailureRecord>& failures) {
  int status = failures.empty() ? 0 : 1;
  std::string report;
  for (const SweepSummary& summary : summaries) {
    if (summary.violated > 0) status = 1;
    const Verdict verdict = Judge(summary);
    if (!verdict.neverReached.empty()) status = 1;
    report += SummaryJson(summary);
  }
  for (const FailureRecord& failure : failures) report += FailureJson(failure);
  report += GroupsJson(failures);
  if (!options.report.empty()) {
    const int error = platform::WriteWholeFile(options.report, report);
    if (error != 0) {
      std::fprintf(stderr, "%s: --report: %s: %s\n", kProgram, options.report.c_str(),
                   platform::ErrorText(error).c_str());
      status = status == 0 ? 1 : status;
    }
  }
  if (!options.outcomes.empty()) {
    const int error = platform::WriteWholeFile(options.outcomes, runOutcomes);
    if (error != 0) {
      std::fprintf(stderr, "%s: --outcomes: %s: %s\n", kProgram, options.outcomes.c_str(),
                   platform::ErrorText(error).c_str());
      status = status == 0 ? 1 : status;
    }
  }
  if (!options.picture.empty()) {
    const int error = platform::WriteWholeFile(options.picture, VerdictSvg(summaries));
    if (error != 0) {
      std::fprintf(stderr, "%s: --picture: %s: %s\n", kProgram, options.picture.c_str(),
                   platform::ErrorText(error).c_str());
      status = status == 0 ? 1 : status;
    }
  }
  return status;
}

// Prints a summary's line and its verdict's.
void SayJudged(const SweepSummary& summary) {
  std::printf("%s\n%s", SummaryLine(summary).c_str(), MachineLines(summary).c_str());
  for (const std::string& line : Judge(summary).lines) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// --verdict: the parts' reports merged and judged as one sweep.
int JudgeReports(const Options& options) {
  std::vector<SweepSummary> parts;
  std::vector<FailureRecord> failures;
  int status = 0;
  for (const std::string& file : options.verdictOf) {
    std::string text;
    std::string error;
    std::error_code kind;
    if (!std::filesystem::exists(file, kind)) {
      error = "no such report";
    } else if (!std::filesystem::is_regular_file(file, kind)) {
      error = "not a file of a report";
    } else {
      std::ifstream in(file, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) error = "cannot be read";
    }
    const size_t before = parts.size() + failures.size();
    if (!error.empty() || !ReadReport(text, parts, failures, error)) {
      std::fprintf(stderr, "%s: --verdict: %s: %s\n", kProgram, file.c_str(), error.c_str());
      return 2;
    }
    // An empty report stands for a part that never ran.
    if (parts.size() + failures.size() == before) {
      std::fprintf(stderr, "%s: --verdict: %s: holds no sweep: its part is missing\n", kProgram,
                   file.c_str());
      status = 1;
    }
  }
  // Each part of a sweep once: a part told twice is a report copied or
  // edited, and tells nothing of the part it replaced.
  std::map<std::string, std::set<std::uint64_t>> claimed;
  for (const SweepSummary& part : parts) {
    const std::string key =
        part.Key() + " bound " + std::to_string(part.bound) + " of " + std::to_string(part.parts);
    for (const std::uint64_t place : part.partsRun) {
      if (!claimed[key].insert(place).second) {
        std::fprintf(stderr, "%s: --verdict: part %llu/%llu of %s is in two reports\n", kProgram,
                     static_cast<unsigned long long>(place),
                     static_cast<unsigned long long>(part.parts), part.Key().c_str());
        status = 1;
      }
    }
  }
  const std::vector<SweepSummary> merged = MergeSummaries(parts);
  for (const SweepSummary& summary : merged) {
    SayJudged(summary);
    // Judged together, the parts are the whole sweep or it fails.
    if (summary.partsRun.size() != summary.parts) {
      std::printf("  MISSING PARTS: %zu of %llu reported\n", summary.partsRun.size(),
                  static_cast<unsigned long long>(summary.parts));
      status = 1;
    }
  }
  for (const FailureRecord& failure : failures) {
    std::printf("FAILED %s %s seed %llu: %s\n  replay: %s\n", failure.scenario.c_str(),
                failure.schedule.c_str(), static_cast<unsigned long long>(failure.seed),
                failure.violations.empty() ? "" : failure.violations.front().c_str(),
                failure.replay.c_str());
  }
  return std::max(status, SayVerdicts(options, merged, failures));
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Each run frees what the last one took: kept, not handed back to the
  // system and asked for again thousands of times.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
#endif
  Options options;
  if (!ParseSweepOptions(argc, argv, PRINTSIM_SWEEP_STORIES, options)) return 2;
  systemThreadsUsed = options.systemThreads;
  // A report or picture that cannot be written is said before the first
  // seed, not after a sweep of hours.
  for (const auto& [option, path] :
       {std::make_pair("--report", &options.report), std::make_pair("--picture", &options.picture),
        std::make_pair("--outcomes", &options.outcomes)}) {
    const int error = path->empty() ? 0 : platform::CheckWholeFileTarget(*path);
    if (error != 0) {
      std::fprintf(stderr, "%s: %s: %s: %s\n", kProgram, option, path->c_str(),
                   run::TargetErrorText(error).c_str());
      return 1;
    }
  }
  if (!options.verdictOf.empty()) return JudgeReports(options);
  if (options.systemThreads && !SystemThreadsAllowed()) return 2;
  SayCrashesAndHangs(options.hangSeconds);
  if (options.one) return ReplayOneSeed(options);
  std::vector<SweepSummary> summaries;
  std::vector<FailureRecord> failures;
  StopOnInterrupt();
  for (const Scenario* scenario : options.scenarios) {
    for (sim::Schedule schedule : options.schedules) {
      if (stopAsked != 0) break;
      summaries.push_back(SweepOne(options, *scenario, schedule, failures));
      SayJudged(summaries.back());
    }
  }
  const int status = SayVerdicts(options, summaries, failures);
  if (stopAsked == 0) return status;
  const int signal = stopAsked;
  std::printf(
      "interrupted by %s: %zu of %zu sweeps ran, the last one %llu seeds; the report "
      "and the picture hold what ran\n",
      signal == SIGINT ? "SIGINT" : "SIGTERM", summaries.size(),
      options.scenarios.size() * options.schedules.size(),
      summaries.empty() ? 0ULL : static_cast<unsigned long long>(summaries.back().seeds));
  std::fflush(stdout);
  // Ended as the signal ends a process, so that a shell or runner sees it.
  RemoveRunFolder();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  return 128 + signal;
}
