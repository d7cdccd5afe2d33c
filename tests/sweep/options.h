// The sweep's command line: its options, each one entry of one table that
// both reads the arguments and writes the usage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/virtual_time_options.h"
#include "tests/sweep/plan.h"
#include "tests/sweep/scenario.h"

struct SweepOptions {
  std::vector<const Scenario*> scenarios;
  std::uint64_t first = 1;
  std::uint64_t seeds = 1000;
  std::vector<sim::Schedule> schedules{sim::Schedule::kRandomWalk, sim::Schedule::kPriorities};
  bool one = false;                        // --seed or --deviations: one run, told in full
  bool seedGiven = false;                  // --seed
  bool deviationsGiven = false;            // --deviations
  bool partGiven = false;                  // --part
  FaultChoice faults;                      // --faults, --fault-list
  int bound = 2;                           // --bound: deviations of a bounded search
  std::vector<sim::Deviation> deviations;  // --deviations: one bounded schedule
  std::string stories;                     // --stories: where failing seeds' stories go
  std::uint64_t twice = 0;                 // seeds run twice, for determinism
  int hangSeconds = 60;                    // --hang-seconds: a run's wall-clock bound
  std::uint64_t part = 0;  // this process's share: seeds whose place is `part` modulo `parts`
  std::uint64_t parts = 1;
  std::string report;                  // --report: the JSON lines written
  std::string picture;                 // --picture: the verdict's SVG
  std::string outcomes;                // --outcomes: each run's outcome, a line each
  std::vector<std::string> verdictOf;  // --verdict: the parts' reports judged together
  bool systemThreads = false;          // --system-threads
  bool faultEach = false;              // --fault-each: each single fault with the bounded search
  std::vector<std::size_t> commands;   // --commands: a workload's commands given, by place
};

/// Reads the command line into `options`, with `stories` its default
/// folder; false, said on standard error, when it cannot be run. --help,
/// --version and the listings are answered and end the program.
bool ParseSweepOptions(int argc, char** argv, const std::string& stories, SweepOptions& options);

/// The sweep's usage, as --help prints it.
std::string SweepUsage();

/// The program's name, for its messages.
extern const char* const kSweepProgram;
