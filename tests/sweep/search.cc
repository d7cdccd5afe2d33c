#include "tests/sweep/search.h"

#include <vector>

namespace {

// More commands than any workload draws.
constexpr std::size_t kMostCommandsTried = 64;

// Runs `plan` and then, while it has deviations left to add, every schedule
// that adds one at a later choice than its last.
void SearchFrom(const Scenario& scenario, const SeedRun& plan, int bound,
                const std::function<void(const SeedRun&, const SeedResult&)>& each) {
  const SeedResult result = RunSeed(scenario, plan);
  each(plan, result);
  if (static_cast<int>(plan.deviations.size()) >= bound) return;
  const std::uint64_t after = plan.deviations.empty() ? 0 : plan.deviations.back().choice;
  // Choices count from 1, widths from 0. Starting past the last deviation builds each set in one
  // order only: 3 then 7, never 7 then 3.
  for (std::uint64_t choice = after + 1; choice <= result.widths.size(); ++choice) {
    // Skip 0 would be the undeviated choice, so a width of 3 gives skips 1 and 2.
    for (int skip = 1; skip < result.widths[choice - 1]; ++skip) {
      SeedRun child = plan;
      child.deviations.push_back({choice, skip});
      SearchFrom(scenario, child, bound, each);
    }
  }
}

// The subsets of `items` smaller than it, smallest first (it holds a few).
template <typename T>
std::vector<std::vector<T>> SmallerSubsets(const std::vector<T>& items) {
  std::vector<std::vector<T>> subsets;
  const unsigned all = 1U << items.size();
  // Stops short of the full set, which the caller already knows fails; an empty list gives no
  // subsets.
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

// Any violation counts, not necessarily the one first found.
bool Fails(const Scenario& scenario, const SeedRun& plan) {
  return !RunSeed(scenario, plan).violations.empty();
}

}  // namespace

void SearchWithin(const Scenario& scenario, int bound, std::uint64_t part, std::uint64_t parts,
                  const std::function<void(const SeedRun&, const SeedResult&)>& each,
                  const FaultChoice& faults, bool systemThreads) {
  SeedRun root;
  root.seed = 0;
  root.faults = faults;
  root.systemThreads = systemThreads;
  root.schedule = sim::Schedule::kBounded;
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

SeedRun Shrink(const Scenario& scenario, const SeedRun& failing) {
  SeedRun shrunk = failing;
  for (const std::vector<sim::PlannedFault>& fewer : SmallerSubsets(FaultsOf(scenario, failing))) {
    SeedRun trial = shrunk;
    trial.faults = FaultChoice::List(fewer);
    if (Fails(scenario, trial)) {
      shrunk = trial;
      break;
    }
  }
  for (const std::vector<sim::Deviation>& fewer : SmallerSubsets(shrunk.deviations)) {
    SeedRun trial = shrunk;
    trial.deviations = fewer;
    if (Fails(scenario, trial)) {
      shrunk = trial;
      break;
    }
  }
  // The shortest history that still fails: the fewest first commands the
  // seed draws, and then, one at a time, without each of them that the
  // failure does not need.
  if (scenario.drawsCommands && shrunk.commands.empty()) {
    for (std::size_t count = 1; count <= kMostCommandsTried; ++count) {
      SeedRun trial = shrunk;
      for (std::size_t place = 1; place <= count; ++place) trial.commands.push_back(place);
      if (Fails(scenario, trial)) {
        shrunk = trial;
        break;
      }
    }
    for (std::size_t i = 0; shrunk.commands.size() > 1 && i < shrunk.commands.size();) {
      SeedRun trial = shrunk;
      trial.commands.erase(trial.commands.begin() + static_cast<long>(i));
      if (Fails(scenario, trial)) {
        shrunk = trial;
      } else {
        ++i;
      }
    }
  }
  return shrunk;
}
