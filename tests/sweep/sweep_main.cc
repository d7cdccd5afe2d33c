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
// (default: sweep-stories in the current folder).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run/options.h"
#include "tests/sweep/search.h"
#include "tests/sweep/sweep.h"

namespace {

constexpr char kUsage[] =
    "usage: printsim_sweep [--scenario NAME]... [--seeds N] [--first N] "
    "[--schedule walk|pct|machine|bounded|both] [--bound K] [--deviations C:S,...] [--faults] "
    "[--system-threads] [--seed N] [--stories "
    "FOLDER] [--twice N]\n"
    "       [--part I/N] [--hang-seconds N] [--list] [--list-held]\n"
    "  --schedule bounded --bound K  every schedule within K deviations of the one that keeps\n"
    "              the running thread, else the next in turn; --deviations C:S,... replays one\n"
    "  --fault-list K:N:E,...  the faults of one run, as a shrunk failure gives them\n"
    "  --system-threads  each simulated thread on a system thread of its own, gated, instead\n"
    "              of fibers on one (a seed runs the same either way)\n"
    "  --faults    each seed also chooses the platform calls that fail (about half the seeds\n"
    "              none, most of the rest one, a few two)\n"
    "  --twice N   runs the first N seeds of each schedule twice: each must make the same\n"
    "              choices and print the same transcript\n"
    "  --hang-seconds N  a run that takes longer than N seconds of wall time is told as\n"
    "              hung, with its seed and replay command, and ends the sweep (default 60;\n"
    "              0 for no bound); a crash is told the same way\n"
    "  --part I/N  only the seeds whose place among them is I modulo N (from 0); the\n"
    "              GoogleTest sharding variables GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS\n"
    "              give the part when set\n";

struct Options {
  std::vector<const Scenario*> scenarios;
  std::uint64_t first = 1;
  std::uint64_t seeds = 1000;
  std::vector<platform::Schedule> schedules{platform::Schedule::kRandomWalk,
                                            platform::Schedule::kPriorities};
  bool one = false;                             // --seed: one seed, told in full
  FaultChoice faults;                           // --faults, --fault-list
  int bound = 2;                                // --bound: deviations of a bounded search
  std::vector<platform::Deviation> deviations;  // --deviations: one bounded schedule
  std::string stories = "sweep-stories";
  std::uint64_t twice = 0;  // seeds run twice, for determinism
  int hangSeconds = 60;     // --hang-seconds: a run's wall-clock bound
  std::uint64_t part = 0;   // this process's share: seeds whose place is `part` modulo `parts`
  std::uint64_t parts = 1;
};

constexpr char kProgram[] = "printsim_sweep";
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
bool ReadShard(Options& options) {
  const char* index = std::getenv("GTEST_SHARD_INDEX");
  const char* total = std::getenv("GTEST_TOTAL_SHARDS");
  if (index == nullptr || total == nullptr) return true;
  const std::string shard = std::string(index) + "/" + total;
  return ParsePart(shard, options) ||
         Refuse("GTEST_SHARD_INDEX/GTEST_TOTAL_SHARDS", shard, kTakesPart);
}

// Lists the scenarios and ends: each with what it does, or (`held`) the
// names alone of those that must hold, as a stage sweeps them.
[[noreturn]] void ListScenarios(bool held) {
  for (const Scenario& scenario : Scenarios()) {
    if (!held) std::printf("%-16s %s\n", scenario.name, scenario.what);
    if (held && scenario.mustHold) std::printf("%s\n", scenario.name);
  }
  std::exit(0);
}

// --schedule walk, pct, machine or both (walk and pct).
bool ParseSchedules(const std::string& schedule, Options& options) {
  options.schedules.clear();
  if (schedule == "walk" || schedule == "both") {
    options.schedules.push_back(platform::Schedule::kRandomWalk);
  }
  if (schedule == "pct" || schedule == "both") {
    options.schedules.push_back(platform::Schedule::kPriorities);
  }
  if (schedule == "machine") options.schedules.push_back(platform::Schedule::kMachine);
  if (schedule == "bounded") options.schedules.push_back(platform::Schedule::kBounded);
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
      options.schedules.size() == 1 && options.schedules.front() == platform::Schedule::kBounded;
  if (deviationsGiven && !bounded) {
    return RefuseTogether("--deviations replays a schedule of --schedule bounded");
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
  bool deviationsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool valued =
        argument == "--scenario" || argument == "--seeds" || argument == "--first" ||
        argument == "--seed" || argument == "--part" || argument == "--twice" ||
        argument == "--bound" || argument == "--deviations" || argument == "--fault-list" ||
        argument == "--hang-seconds" || argument == "--stories" || argument == "--schedule";
    if (valued && i + 1 >= argc) {
      return RefuseTogether((argument + " takes a value after it").c_str());
    }
    const std::string value = valued ? argv[++i] : "";
    std::uint64_t number = 0;
    const bool whole = valued && run::ParseSeed(value.c_str(), number);
    if (argument == "--list" || argument == "--list-held") {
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
      std::vector<platform::PlannedFault> list;
      if (!ParseFaultList(value, list)) {
        return Refuse(argument, value,
                      "KIND:CALL:ERRNO,... with a kind of call as --faults names them "
                      "(output-write, input-open, ...), the call from 1 and an error number "
                      "from 1, or none");
      }
      options.faults = FaultChoice::List(list);
    } else if (argument == "--faults") {
      if (options.faults.from != FaultChoice::From::kList) options.faults = FaultChoice::Seed();
    } else if (argument == "--hang-seconds") {
      if (!whole || number > 86400) return Refuse(argument, value, "0 (no bound) to 86400 seconds");
      options.hangSeconds = static_cast<int>(number);
    } else if (argument == "--system-threads") {
      UseSystemThreads(true);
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
  if (!ReadShard(options)) return false;
  if (options.scenarios.empty()) {
    for (const Scenario& scenario : Scenarios()) {
      if (scenario.mustHold) options.scenarios.push_back(&scenario);
    }
  }
  return CheckTogether(options, seedGiven, deviationsGiven);
}

// Says a run that broke a check, shrunk first to the fewest faults and
// deviations that still break one: what it broke, its faults and
// deviations, what it said, the command that replays it, and its story.
void SayViolation(const Scenario& scenario, const SeedRun& failing, const SeedResult& found,
                  const std::string& stories) {
  const SeedRun plan = Shrink(scenario, failing);
  const bool shrunk = plan.faults.from != failing.faults.from ||
                      plan.faults.list.size() != failing.faults.list.size() ||
                      plan.deviations.size() != failing.deviations.size();
  const SeedResult result = shrunk ? RunSeed(scenario, plan) : found;
  const bool bounded = plan.schedule == platform::Schedule::kBounded;
  std::printf(
      "VIOLATION %s %s %s (%s%s):\n", scenario.name, bounded ? "deviations" : "seed",
      bounded ? DescribeDeviations(plan.deviations).c_str() : std::to_string(plan.seed).c_str(),
      platform::ScheduleName(plan.schedule), plan.faults.any() ? ", faults" : "");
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
  std::printf("  replay: %s%s\n", ReplayCommand(scenario, plan).c_str(), twice ? " --twice 1" : "");
  std::printf("  %s\n", WriteSeedStory(scenario, plan, stories).c_str());
}

// What a line of the summary counts: seeds, or a bounded search's schedules.
std::string Counted(platform::Schedule schedule, int bound) {
  if (schedule != platform::Schedule::kBounded) return "seeds";
  return "schedules within " + std::to_string(bound) + " deviations";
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
  const platform::Schedule schedule = options.schedules.front();
  SeedRun plan{options.first, schedule, options.faults, {}};
  if (schedule == platform::Schedule::kBounded) {
    plan.seed = 0;
    plan.deviations = options.deviations;
  }
  SeedResult result = RunSeed(scenario, plan);
  if (options.twice > 0) CheckRunsAlike(scenario, plan, result);
  std::printf("%s", result.transcript.c_str());
  const std::string machine = result.machine.empty() ? "" : ", " + result.machine;
  const std::string named =
      result.outcomeClass.empty() ? "" : " (class " + result.outcomeClass + ")";
  std::printf("\n== %s seed %llu (%s%s): %llu steps, %lld ms of virtual time, outcome %s%s\n",
              scenario.name, static_cast<unsigned long long>(options.first),
              platform::ScheduleName(schedule), machine.c_str(),
              static_cast<unsigned long long>(result.steps), result.virtualMs,
              result.outcome.c_str(), named.c_str());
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) return 2;
  SayCrashesAndHangs(options.hangSeconds);
  if (options.one) return ReplayOneSeed(options);
  int violations = 0;
  for (const Scenario* scenario : options.scenarios) {
    for (platform::Schedule schedule : options.schedules) {
      const auto began = std::chrono::steady_clock::now();
      std::set<std::string> outcomes;
      std::map<std::string, std::uint64_t> classes;
      int failed = 0;
      std::uint64_t maxSteps = 0;
      std::uint64_t run = 0;
      std::uint64_t repeated = 0;
      std::uint64_t alike = 0;    // of those run twice, the ones that ran alike
      std::uint64_t faulted = 0;  // seeds whose run met a fault
      // Counts one run, and says it when it broke a check.
      auto take = [&](const SeedRun& plan, SeedResult& result) {
        ++run;
        faulted += !result.fired.empty();
        if (repeated < options.twice) {
          ++repeated;
          alike += CheckRunsAlike(*scenario, plan, result) ? 1 : 0;
        }
        outcomes.insert(result.outcome);
        if (!result.outcomeClass.empty()) ++classes[result.outcomeClass];
        if (result.steps > maxSteps) maxSteps = result.steps;
        if (result.violations.empty()) return;
        if (++failed <= 3) SayViolation(*scenario, plan, result, options.stories);
      };
      if (schedule == platform::Schedule::kBounded) {
        SearchWithin(*scenario, options.bound, options.part, options.parts,
                     [&](const SeedRun& plan, const SeedResult& result) {
                       SeedResult checked = result;
                       take(plan, checked);
                     });
      }
      for (std::uint64_t seed = options.first;
           schedule != platform::Schedule::kBounded && seed < options.first + options.seeds;
           ++seed) {
        if ((seed - options.first) % options.parts != options.part) continue;
        const SeedRun plan{seed, schedule, options.faults, {}};
        SeedResult result = RunSeed(*scenario, plan);
        take(plan, result);
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      const std::string share = options.parts == 1 ? std::string()
                                                   : " (part " + std::to_string(options.part) +
                                                         "/" + std::to_string(options.parts) + ")";
      std::string twice = repeated == 0 ? std::string()
                                        : ", " + std::to_string(alike) + " of " +
                                              std::to_string(repeated) + " run twice alike";
      if (options.faults.any()) twice += ", " + std::to_string(faulted) + " met faults";
      std::string classed;
      for (const auto& [name, count] : classes) {
        classed += (classed.empty() ? " (classes " : ", ") + name + " " + std::to_string(count);
      }
      if (!classed.empty()) classed += ")";
      std::printf(
          "%-15s %-4s%s %llu %s%s: %d violated, %zu outcomes%s, up to %llu steps%s, %.0f "
          "seeds/s\n",
          scenario->name, platform::ScheduleName(schedule), options.faults.any() ? " faults" : "",
          static_cast<unsigned long long>(run), Counted(schedule, options.bound).c_str(),
          share.c_str(), failed, outcomes.size(), classed.c_str(),
          static_cast<unsigned long long>(maxSteps), twice.c_str(),
          seconds > 0 ? static_cast<double>(run + repeated) / seconds : 0.0);
      std::fflush(stdout);
      violations += failed;
    }
  }
  return violations == 0 ? 0 : 1;
}
