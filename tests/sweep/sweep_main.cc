// printsim_sweep: the seed sweep. Runs each scenario under many seeds, with
// a random walk and with priorities, and says every seed whose run broke an
// invariant, with the command that replays it.
//
//   printsim_sweep [--scenario NAME]... [--seeds N] [--first N] [--schedule walk|pct|both]
//                  [--stories FOLDER]
//   printsim_sweep --scenario NAME --schedule walk|pct --seed N   (one seed, told in full)
//
// A failing seed leaves its trace and timeline in the stories folder
// (default: sweep-stories in the current folder).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "run/options.h"
#include "tests/sweep/sweep.h"

namespace {

constexpr char kUsage[] =
    "usage: printsim_sweep [--scenario NAME]... [--seeds N] [--first N] "
    "[--schedule walk|pct|both] [--seed N] [--stories FOLDER] [--list] [--list-held]\n";

struct Options {
  std::vector<const Scenario*> scenarios;
  std::uint64_t first = 1;
  std::uint64_t seeds = 1000;
  std::vector<platform::Schedule> schedules{platform::Schedule::kRandomWalk,
                                            platform::Schedule::kPriorities};
  bool one = false;  // --seed: one seed, told in full
  std::string stories = "sweep-stories";
};

// Lists the scenarios and ends: each with what it does, or (`held`) the
// names alone of those that must hold, as a stage sweeps them.
[[noreturn]] void ListScenarios(bool held) {
  for (const Scenario& scenario : Scenarios()) {
    if (!held) std::printf("%-16s %s\n", scenario.name, scenario.what);
    if (held && scenario.mustHold) std::printf("%s\n", scenario.name);
  }
  std::exit(0);
}

// --schedule walk, pct or both.
bool ParseSchedules(const std::string& schedule, Options& options) {
  options.schedules.clear();
  if (schedule == "walk" || schedule == "both") {
    options.schedules.push_back(platform::Schedule::kRandomWalk);
  }
  if (schedule == "pct" || schedule == "both") {
    options.schedules.push_back(platform::Schedule::kPriorities);
  }
  return !options.schedules.empty();
}

bool Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    std::uint64_t number = 0;
    if (argument == "--list" || argument == "--list-held") {
      ListScenarios(argument == "--list-held");
    } else if (argument == "--scenario" && hasValue) {
      const Scenario* scenario = FindScenario(argv[++i]);
      if (scenario == nullptr) return false;
      options.scenarios.push_back(scenario);
    } else if ((argument == "--seeds" || argument == "--first" || argument == "--seed") &&
               hasValue && run::ParseSeed(argv[i + 1], number)) {
      ++i;
      if (argument == "--seeds") options.seeds = number;
      if (argument == "--first") options.first = number;
      if (argument == "--seed") {
        options.first = number;
        options.seeds = 1;
        options.one = true;
      }
    } else if (argument == "--stories" && hasValue) {
      options.stories = argv[++i];
    } else if (argument == "--schedule" && hasValue) {
      if (!ParseSchedules(argv[++i], options)) return false;
    } else {
      return false;
    }
  }
  if (options.scenarios.empty()) {
    for (const Scenario& scenario : Scenarios()) {
      if (scenario.mustHold) options.scenarios.push_back(&scenario);
    }
  }
  return true;
}

void SayViolation(const Scenario& scenario, std::uint64_t seed, platform::Schedule schedule,
                  const SeedResult& result, const std::string& stories) {
  std::printf("VIOLATION %s seed %llu (%s):\n", scenario.name,
              static_cast<unsigned long long>(seed), platform::ScheduleName(schedule));
  for (const std::string& violation : result.violations) std::printf("  %s\n", violation.c_str());
  std::printf("  replay: %s\n", ReplayCommand(scenario, seed, schedule).c_str());
  std::printf("  %s\n", WriteSeedStory(scenario, seed, schedule, stories).c_str());
}

// --seed: one seed, its transcript and its outcome told in full.
int ReplayOneSeed(const Options& options) {
  const Scenario& scenario = *options.scenarios.front();
  const platform::Schedule schedule = options.schedules.front();
  const SeedResult result = RunSeed(scenario, options.first, schedule);
  std::printf("%s", result.transcript.c_str());
  std::printf("\n== %s seed %llu (%s): %llu steps, %lld ms of virtual time, outcome %s\n",
              scenario.name, static_cast<unsigned long long>(options.first),
              platform::ScheduleName(schedule), static_cast<unsigned long long>(result.steps),
              result.virtualMs, result.outcome.c_str());
  if (!result.violations.empty()) {
    SayViolation(scenario, options.first, schedule, result, options.stories);
    return 1;
  }
  std::printf("every check held\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.one) return ReplayOneSeed(options);
  int violations = 0;
  for (const Scenario* scenario : options.scenarios) {
    for (platform::Schedule schedule : options.schedules) {
      const auto began = std::chrono::steady_clock::now();
      std::set<std::string> outcomes;
      int failed = 0;
      std::uint64_t maxSteps = 0;
      for (std::uint64_t seed = options.first; seed < options.first + options.seeds; ++seed) {
        const SeedResult result = RunSeed(*scenario, seed, schedule);
        outcomes.insert(result.outcome);
        if (result.steps > maxSteps) maxSteps = result.steps;
        if (result.violations.empty()) continue;
        if (++failed <= 3) SayViolation(*scenario, seed, schedule, result, options.stories);
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      std::printf(
          "%-15s %-4s %llu seeds: %d violated, %zu outcomes, up to %llu steps, %.0f seeds/s\n",
          scenario->name, platform::ScheduleName(schedule),
          static_cast<unsigned long long>(options.seeds), failed, outcomes.size(),
          static_cast<unsigned long long>(maxSteps),
          seconds > 0 ? static_cast<double>(options.seeds) / seconds : 0.0);
      std::fflush(stdout);
      violations += failed;
    }
  }
  return violations == 0 ? 0 : 1;
}
