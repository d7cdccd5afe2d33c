// Beyond the seeds: every schedule within a few deviations of the bounded
// one, and a failure shrunk to the fewest faults and deviations that still
// fail.
#pragma once

#include <cstdint>
#include <functional>

#include "tests/sweep/plan.h"
#include "tests/sweep/sweep.h"

/// Runs every schedule of `scenario` within `bound` deviations of the
/// bounded schedule's own (delay bounding), each once, depth first; with
/// `parts` above 1, only the share `part` of them (the subtrees of the
/// schedules with one deviation, dealt in turn), the undeviated one in part
/// 0. `each` is told every run. Every run plans `faults`.
void SearchWithin(const Scenario& scenario, int bound, std::uint64_t part, std::uint64_t parts,
                  const std::function<void(const SeedRun&, const SeedResult&)>& each,
                  const FaultChoice& faults = {}, bool systemThreads = false);

/// The run of `failing` with the fewest faults, and then the fewest
/// deviations, that still breaks a check: what a failure is told as.
SeedRun Shrink(const Scenario& scenario, const SeedRun& failing);
