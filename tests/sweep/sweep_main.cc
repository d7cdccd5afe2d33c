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
#include "tests/sweep/search.h"
#include "tests/sweep/sweep.h"
#include "tests/sweep/verdict.h"

namespace {

constexpr char kUsage[] =
    "usage: printsim_sweep [-h|--help] [--version] [--scenario NAME]... [--seeds N] [--first N] "
    "[--schedule walk|pct|machine|bounded|both] [--bound K] [--deviations C:S,...] [--faults] "
    "[--fault-each] "
    "[--system-threads] [--seed N] [--stories "
    "FOLDER] [--twice N]\n"
    "       [--part I/N] [--hang-seconds N] [--report FILE] [--picture FILE] [--list] "
    "[--list-held]\n"
    "       printsim_sweep --verdict REPORT... [--report FILE] [--picture FILE]\n"
    "  --schedule bounded --bound K  every schedule within K deviations of the one that keeps\n"
    "              the running thread, else the next in turn; --deviations C:S,... replays one\n"
    "  --fault-list K:N:E,...  the faults of one run, as a shrunk failure gives them\n"
    "  --fault-each  with --schedule bounded: every schedule within K deviations, with each\n"
    "              single fault in turn (each kind of call the scenario makes, at each call)\n"
    "  --system-threads  each simulated thread on a system thread of its own, gated, instead\n"
    "              of fibers on one (a seed runs the same either way)\n"
    "  --faults    each seed also chooses the platform calls that fail (about half the seeds\n"
    "              none, most of the rest one, a few two)\n"
    "  --twice N   runs the first N seeds of each schedule twice: each must make the same\n"
    "              choices and print the same transcript\n"
    "  --hang-seconds N  a run that takes longer than N seconds of wall time is told as\n"
    "              hung, with its seed and replay command, and ends the sweep (default 60;\n"
    "              0 for no bound); a crash is told the same way\n"
    "  --report FILE  writes the sweep as JSON lines: a summary of each scenario and\n"
    "              schedule (its counts, outcomes, reached states and verdict), each\n"
    "              failure (its seed, faults, deviations, replay and story) and the\n"
    "              failures grouped by violation\n"
    "  --picture FILE  draws the distinct outcomes and reached states against the\n"
    "              seeds run, a line for each schedule (SVG)\n"
    "  --verdict REPORT...  merges the reports of a sweep's parts and judges them as one\n"
    "  --part I/N  only the seeds whose place among them is I modulo N (from 0); the\n"
    "              GoogleTest sharding variables GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS\n"
    "              give the part when set, and GTEST_SHARD_STATUS_FILE is created\n"
    "A scenario claims the states it exists to reach (--list names them): a sweep of 100\n"
    "seeds or more of which no seed reaches one fails, as a violation does.\n";

struct Options {
  std::vector<const Scenario*> scenarios;
  std::uint64_t first = 1;
  std::uint64_t seeds = 1000;
  std::vector<sim::Schedule> schedules{sim::Schedule::kRandomWalk, sim::Schedule::kPriorities};
  bool one = false;                        // --seed: one seed, told in full
  FaultChoice faults;                      // --faults, --fault-list
  int bound = 2;                           // --bound: deviations of a bounded search
  std::vector<sim::Deviation> deviations;  // --deviations: one bounded schedule
  std::string stories = PRINTSIM_SWEEP_STORIES;
  std::uint64_t twice = 0;  // seeds run twice, for determinism
  int hangSeconds = 60;     // --hang-seconds: a run's wall-clock bound
  std::uint64_t part = 0;   // this process's share: seeds whose place is `part` modulo `parts`
  std::uint64_t parts = 1;
  std::string report;                  // --report: the JSON lines written
  std::string picture;                 // --picture: the verdict's SVG
  std::vector<std::string> verdictOf;  // --verdict: the parts' reports judged together
  bool systemThreads = false;          // --system-threads
  bool faultEach = false;              // --fault-each: each single fault with the bounded search
};

constexpr char kProgram[] = "printsim_sweep";
bool systemThreadsUsed = false;  // --system-threads, for messages
constexpr char kNotAlike[] = "run again, the seed made other choices or printed otherwise";
constexpr char kTakesSeed[] = "a whole number from 0 to 18446744073709551615";

// Says on standard error that `value` of `option` is refused, and what the
// option takes; false, for Parse to return.
bool Refuse(const std::string& option, const std::string& value, const std::string& takes) {
  std::fprintf(stderr, "%s: %s: '%s' is refused: it takes %s\n", kProgram, option.c_str(),
               value.c_str(), takes.c_str());
  return false;
}

// Says a combination of options that cannot be run as asked.
bool RefuseTogether(const char* why) {
  std::fprintf(stderr, "%s: %s\n", kProgram, why);
  return false;
}

// "I/N" with I below N.
bool ParsePart(const std::string& text, Options& options) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  std::uint64_t part = 0;
  std::uint64_t parts = 0;
  if (!run::ParseSeed(text.substr(0, slash).c_str(), part) ||
      !run::ParseSeed(text.substr(slash + 1).c_str(), parts) || parts == 0 || part >= parts) {
    return false;
  }
  options.part = part;
  options.parts = parts;
  return true;
}

constexpr char kTakesPart[] = "I/N, N parts from 1 and this one's place I below N, as 0/4";

// The shard a test runner that shards (a CI matrix, ctest, gtest-parallel)
// gives this process, as GoogleTest reads it.
bool ReadShard(Options& options, bool partGiven) {
  const char* index = std::getenv("GTEST_SHARD_INDEX");
  const char* total = std::getenv("GTEST_TOTAL_SHARDS");
  if (index == nullptr || total == nullptr) return true;
  const std::string shard = std::string(index) + "/" + total;
  // Two parts asked for: running either would leave the other's seeds out
  // unsaid.
  if (partGiven) {
    std::fprintf(stderr, "%s: --part and GTEST_SHARD_INDEX/GTEST_TOTAL_SHARDS (%s): give one\n",
                 kProgram, shard.c_str());
    return false;
  }
  if (!ParsePart(shard, options)) {
    return Refuse("GTEST_SHARD_INDEX/GTEST_TOTAL_SHARDS", shard, kTakesPart);
  }
  // A runner that shards asks, by this file, whether its test knows how.
  const char* status = std::getenv("GTEST_SHARD_STATUS_FILE");
  if (status != nullptr && *status != '\0' && !std::ofstream(status, std::ios::app)) {
    std::fprintf(stderr, "%s: GTEST_SHARD_STATUS_FILE: %s cannot be created\n", kProgram, status);
    return false;
  }
  return true;
}

// Lists the scenarios and ends: each with what it does, or (`held`) the
// names alone of those that must hold, as a stage sweeps them.
[[noreturn]] void ListScenarios(bool held) {
  for (const Scenario& scenario : Scenarios()) {
    if (!held) std::printf("%-16s %s\n", scenario.name, scenario.what);
    for (const Claim& claim : held ? std::vector<Claim>{} : scenario.claims) {
      std::printf("%-16s   claims: %s%s\n", "", claim.state,
                  claim.faultsOnly ? " (with faults)" : "");
    }
    if (held && scenario.mustHold) std::printf("%s\n", scenario.name);
  }
  std::exit(0);
}

// --schedule walk, pct, machine or both (walk and pct).
bool ParseSchedules(const std::string& schedule, Options& options) {
  options.schedules.clear();
  if (schedule == "walk" || schedule == "both") {
    options.schedules.push_back(sim::Schedule::kRandomWalk);
  }
  if (schedule == "pct" || schedule == "both") {
    options.schedules.push_back(sim::Schedule::kPriorities);
  }
  if (schedule == "machine") options.schedules.push_back(sim::Schedule::kMachine);
  if (schedule == "bounded") options.schedules.push_back(sim::Schedule::kBounded);
  return !options.schedules.empty();
}

// The names of the scenarios, for a message.
std::string ScenarioNames() {
  std::string names;
  for (const Scenario& scenario : Scenarios()) {
    names += (names.empty() ? "" : ", ") + std::string(scenario.name);
  }
  return names;
}

// Whether the options, each well formed, can run together as they say.
bool CheckTogether(const Options& options, bool seedGiven, bool deviationsGiven) {
  const bool bounded =
      options.schedules.size() == 1 && options.schedules.front() == sim::Schedule::kBounded;
  if (deviationsGiven && !bounded) {
    return RefuseTogether("--deviations replays a schedule of --schedule bounded");
  }
  if (options.faultEach && (!bounded || options.one)) {
    return RefuseTogether("--fault-each searches with --schedule bounded --bound K, not one run");
  }
  if (seedGiven && bounded) {
    return RefuseTogether("--schedule bounded replays from --deviations, not --seed");
  }
  if (options.one && (options.scenarios.size() != 1 || options.schedules.size() != 1)) {
    return RefuseTogether("one run is replayed: give one --scenario and one schedule beside it");
  }
  if (options.one && options.parts > 1) {
    return RefuseTogether("--part shares out many seeds, not the one run replayed");
  }
  if (options.first + options.seeds < options.first) {
    return RefuseTogether("--first and --seeds: the seeds would pass 18446744073709551615");
  }
  return true;
}

bool Parse(int argc, char** argv, Options& options) {
  bool seedGiven = false;
  bool partGiven = false;
  bool deviationsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool valued =
        argument == "--scenario" || argument == "--seeds" || argument == "--first" ||
        argument == "--seed" || argument == "--part" || argument == "--twice" ||
        argument == "--bound" || argument == "--deviations" || argument == "--fault-list" ||
        argument == "--hang-seconds" || argument == "--stories" || argument == "--schedule" ||
        argument == "--report" || argument == "--picture" || argument == "--verdict";
    if (valued && i + 1 >= argc) {
      return RefuseTogether((argument + " takes a value after it").c_str());
    }
    const std::string value = valued ? argv[++i] : "";
    std::uint64_t number = 0;
    const bool whole = valued && run::ParseSeed(value.c_str(), number);
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (argument == "--version") {
      std::printf("%s %s\n", kProgram, PRINTSIM_VERSION);
      std::exit(0);
    } else if (argument == "--list" || argument == "--list-held") {
      ListScenarios(argument == "--list-held");
    } else if (argument == "--scenario") {
      const Scenario* scenario = FindScenario(value);
      if (scenario == nullptr) return Refuse(argument, value, "one of " + ScenarioNames());
      options.scenarios.push_back(scenario);
    } else if (argument == "--seeds") {
      if (!whole || number == 0) return Refuse(argument, value, "a whole number from 1");
      options.seeds = number;
    } else if (argument == "--first" || argument == "--seed") {
      if (!whole) return Refuse(argument, value, kTakesSeed);
      options.first = number;
      if (argument == "--seed") {
        options.seeds = 1;
        options.one = true;
        seedGiven = true;
      }
    } else if (argument == "--part") {
      if (!ParsePart(value, options)) return Refuse(argument, value, kTakesPart);
      partGiven = true;
    } else if (argument == "--twice") {
      if (!whole) return Refuse(argument, value, "how many seeds run twice: a whole number");
      options.twice = number;
    } else if (argument == "--bound") {
      if (!whole || number > 4) return Refuse(argument, value, "0 to 4 deviations");
      options.bound = static_cast<int>(number);
    } else if (argument == "--deviations") {
      if (!ParseDeviations(value, options.deviations)) {
        return Refuse(argument, value,
                      "CHOICE:SKIP,... with choices from 1 in rising order and skips from 1, or "
                      "none");
      }
      options.one = true;
      deviationsGiven = true;
    } else if (argument == "--fault-list") {
      std::vector<sim::PlannedFault> list;
      if (!ParseFaultList(value, list)) {
        return Refuse(argument, value,
                      "KIND:CALL:ERRNO,... with a kind of call as --faults names them "
                      "(output-write, input-open, ...), the call from 1 and an error number "
                      "from 1, or none");
      }
      options.faults = FaultChoice::List(list);
    } else if (argument == "--fault-each") {
      options.faultEach = true;
    } else if (argument == "--faults") {
      if (options.faults.from != FaultChoice::From::kList) options.faults = FaultChoice::Seed();
    } else if (argument == "--hang-seconds") {
      if (!whole || number > 86400) return Refuse(argument, value, "0 (no bound) to 86400 seconds");
      options.hangSeconds = static_cast<int>(number);
    } else if (argument == "--system-threads") {
      UseSystemThreads(true);
      options.systemThreads = true;
      systemThreadsUsed = true;
    } else if (argument == "--report" || argument == "--picture") {
      if (value.empty()) return Refuse(argument, value, "a file's name");
      (argument == "--report" ? options.report : options.picture) = value;
    } else if (argument == "--verdict") {
      // The reports named, up to the next option.
      options.verdictOf.push_back(value);
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
        options.verdictOf.emplace_back(argv[++i]);
      }
    } else if (argument == "--stories") {
      if (value.empty()) return Refuse(argument, value, "a folder's name");
      options.stories = value;
    } else if (argument == "--schedule") {
      if (!ParseSchedules(value, options)) {
        return Refuse(argument, value, "walk, pct, machine, bounded or both (walk and pct)");
      }
    } else {
      std::fprintf(stderr, "%s: unknown argument '%s'\n", kProgram, argument.c_str());
      std::fputs(kUsage, stderr);
      return false;
    }
  }
  // The shard a runner gives is read after --list, which needs none.
  if (!ReadShard(options, partGiven)) return false;
  if (options.scenarios.empty()) {
    for (const Scenario& scenario : Scenarios()) {
      if (scenario.mustHold) options.scenarios.push_back(&scenario);
    }
  }
  return CheckTogether(options, seedGiven, deviationsGiven);
}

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
                      plan.deviations.size() != failing.deviations.size();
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
    std::printf("  shrunk from: faults %s, deviations %s\n", DescribeFaults(found.faults).c_str(),
                DescribeDeviations(failing.deviations).c_str());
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
  SeedRun plan{options.first, schedule, options.faults, {}};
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
    if (result.violations.empty() || summary.violated > 3) return;
    failures.push_back(SayViolation(scenario, plan, result, options.stories));
  };
  const auto searchedRun = [&](const SeedRun& plan, const SeedResult& result) {
    SeedResult checked = result;
    take(searched++, plan, checked);
  };
  if (schedule == sim::Schedule::kBounded && !options.faultEach) {
    SearchWithin(scenario, options.bound, options.part, options.parts, searchedRun);
  }
  if (schedule == sim::Schedule::kBounded && options.faultEach) {
    // Each single fault with every schedule near the bounded one; the parts
    // share the faults out.
    const std::vector<sim::PlannedFault> singles = EachSingleFault(scenario);
    for (std::size_t i = 0; i < singles.size(); ++i) {
      if (i % options.parts != options.part) continue;
      SearchWithin(scenario, options.bound, 0, 1, searchedRun, FaultChoice::List({singles[i]}));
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
    const SeedRun plan{options.first + place, schedule, options.faults, {}};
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
  std::printf("%s\n", SummaryLine(summary).c_str());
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
  if (!Parse(argc, argv, options)) return 2;
  // A report or picture that cannot be written is said before the first
  // seed, not after a sweep of hours.
  for (const auto& [option, path] : {std::make_pair("--report", &options.report),
                                     std::make_pair("--picture", &options.picture)}) {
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
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  return 128 + signal;
}
