// A workload drawn by the seed: the registry, the supply, the files and a
// stream of commands over the whole command surface, given by one runner
// or several, each seed's mix drawn first (a swarm: some seeds all prints,
// some all administration, some on a near-empty supply). Its run is held,
// answer by answer, to the model of the service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/service_model.h"

class ScenarioRun;

struct Workload {
  std::string mix;  // "prints", "admin", "mixed", "short" or "burst"
  std::vector<std::string> users;
  double paper = 100;
  double ink = 300000;
  std::vector<model::File> files;
  /// Each runner's commands, in order.
  std::vector<std::vector<model::Command>> programs;
  std::size_t commands = 0;  // in all
};

/// The workload of `seed`: only the commands at the places `kept` names
/// (from 1, among those drawn) when it names any, a failure's shorter
/// history.
Workload DrawWorkload(std::uint64_t seed, const std::vector<std::size_t>& kept);

/// Runs the workload of the run's seed and holds what it showed to the
/// model: a violation tells the closest order the search found.
void RunWorkload(ScenarioRun& run);
