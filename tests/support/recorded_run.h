// A run in virtual time as the programs start theirs, through the run floor
// (the levels read before the simulation, a deadlock said as a program says
// it), recorded when asked: for the tests and the sweep.
#pragma once

#include <memory>
#include <string>

#include "service/state.h"
#include "sim/virtual_time.h"
#include "trace/recorder.h"

class RecordedRun {
 public:
  /// Starts virtual time with `options`; with a `program` name, records the
  /// run under it, as the service's watcher.
  RecordedRun(const sim::VirtualTimeOptions& options, const std::string& program = "");
  ~RecordedRun();
  RecordedRun(const RecordedRun&) = delete;
  RecordedRun& operator=(const RecordedRun&) = delete;

  /// What was recorded so far (nothing when not recording).
  trace::Recording Recording() const;
  /// Ends the simulation once every other thread has ended; the watcher goes.
  void Stop();

 private:
  const Supply levels_;  // the printer's levels as the run started
  std::unique_ptr<trace::Recorder> recorder_;
  bool running_ = true;
};
