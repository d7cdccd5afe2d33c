// What a run of print requests must conserve, however its threads ran: each
// output file is one input printed whole or cut after a line, the supply
// went down by exactly the pages and ink the files hold, and the printer is
// idle at the end; and at any moment the shared state is one a run can be
// in. The real-thread stress tests and the seed sweep both check it.
#pragma once

#include <string>
#include <vector>

#include "service/state.h"

/// The output files of a folder, read.
struct OutputsRead {
  std::vector<std::string> names;  // the output files, earliest first
  int stamps = 0;                  // the pages they hold
  double ink = 0;                  // the ink their lines took
  int empty = 0;                   // the files without a line
};

/// Reads every file of `folder` that is not one of `inputs` as an output
/// file; adds to `problems` each one that is not one of `fullPrints` (the
/// inputs printed whole) cut after a line (its last page stamped or not),
/// or not named as outputs are.
OutputsRead ReadOutputs(const std::string& folder, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& fullPrints,
                        std::vector<std::string>& problems);

/// The problems of a run that started at `start`, was given `added` and
/// whose files are `outputs`: the supply must account for the files, never
/// be below zero, and the printer must be idle with nothing queued.
std::vector<std::string> ConservationProblems(const Supply& start, const Supply& added,
                                              const OutputsRead& outputs);

/// What the shared state, read under its lock, must never show at any
/// moment: a queue count out of its slots, a supply below zero, a job
/// waiting with no worker, a worker with nothing left to print.
std::vector<std::string> StateProblems(const ServiceState& state) REQUIRES(state.lock);
