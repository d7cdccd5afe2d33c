// What decides one run of a sweep's scenario, and its text: the seed, the
// schedule, the faults and deviations, as a replay command writes them and
// as the sweep reads them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "sim/testing/fault_plan.h"
#include "sim/virtual_time.h"

struct Scenario;

/// Which faults a run plans: none, the seed's own (drawn from a generator
/// apart from the scheduler's, so that faults never move the schedule's
/// choices), or a list given one by one (a shrunk run's).
struct FaultChoice {
  enum class From : std::uint8_t { kNone, kSeed, kList };

  static FaultChoice Seed() { return {From::kSeed, {}}; }
  static FaultChoice List(std::vector<sim::PlannedFault> faults) {
    return {From::kList, std::move(faults)};
  }
  /// Whether the run may meet a fault.
  bool any() const { return from != From::kNone; }

  From from = From::kNone;
  std::vector<sim::PlannedFault> list{};  // kList's
};

struct SeedRun {
  std::uint64_t seed = 1;
  sim::Schedule schedule = sim::Schedule::kRandomWalk;
  FaultChoice faults{};
  std::vector<sim::Deviation> deviations{};  // kBounded's: the schedule itself
  // Each simulated thread on a system thread of its own rather than a fiber:
  // the same run either way, so no replay needs it.
  bool systemThreads = false;
  // The commands of a workload drawn by the seed that it gives, by their
  // place among those drawn (from 1), a shrunk failure's; empty: all.
  std::vector<std::size_t> commands{};
};

/// "1-3,5": places from 1, a run of them as its first and last.
std::string DescribeCommands(const std::vector<std::size_t>& commands);
/// Reads what DescribeCommands writes, places rising; false for anything else.
bool ParseCommands(const std::string& text, std::vector<std::size_t>& commands);

/// A generator of a seed's own (splitmix64), one for each thing a seed draws
/// by its `salt`, apart from the scheduler's: a seed's faults and its
/// workload never move its schedule's choices, nor each other's.
class SeedDice {
 public:
  SeedDice(std::uint64_t seed, std::uint64_t salt) : state_(seed ^ salt) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  /// From 0 to n - 1.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  bool OneIn(std::size_t n) { return Below(n) == 0; }
  template <typename T, std::size_t N>
  const T& Of(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::uint64_t state_;
};

/// "output-write:3:28,clock:1:22": kind, ordinal (from 1), errno (from 1);
/// or "none".
std::string FaultList(const std::vector<sim::PlannedFault>& faults);
/// Reads what FaultList writes; false for anything else.
bool ParseFaultList(const std::string& text, std::vector<sim::PlannedFault>& faults);

/// "12:1,40:2", or "none".
std::string DescribeDeviations(const std::vector<sim::Deviation>& deviations);
/// Reads what DescribeDeviations writes; false for anything else.
bool ParseDeviations(const std::string& text, std::vector<sim::Deviation>& deviations);

/// "output write #3 (No space left on device)", joined by commas; "none".
std::string DescribeFaults(const std::vector<sim::PlannedFault>& faults);

/// The faults `seed` plans for a run that makes `calls[k]` calls of each
/// kind k: none for about half the seeds, one for most of the rest, two for
/// a few; each a kind of call the run makes, which of those calls, and an
/// error such a call meets.
std::vector<sim::PlannedFault> FaultsOfDice(const int (&calls)[platform::kFaultKinds],
                                            std::uint64_t seed);

/// Every single fault of a run that makes `calls[k]` calls of each kind k:
/// each call of each kind, failing with the first error such a call meets.
std::vector<sim::PlannedFault> SingleFaults(const int (&calls)[platform::kFaultKinds]);

/// The command that replays one run of a scenario.
std::string ReplayCommand(const Scenario& scenario, const SeedRun& plan);

/// <scenario>-<schedule>[-faults]-<seed or deviations>: a run's story's
/// file name, without its extension.
std::string StoryName(const Scenario& scenario, const SeedRun& plan);
