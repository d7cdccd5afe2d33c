/*
 * Starts virtual time and, given a program name, records the run as the service's watcher; Stop,
 * which the destructor also calls, ends both and does nothing the second time.
 */
#include "tests/support/recorded_run.h"

#include "platform/clock.h"
#include "run/run.h"
#include "service/events.h"

RecordedRun::RecordedRun(const sim::VirtualTimeOptions& options, const std::string& program)
    : levels_(run::StartClock(&options)) {
  if (program.empty()) return;
  recorder_ = std::make_unique<trace::Recorder>(run::DescribeRun(program), platform::ElapsedMicros,
                                                options.threadName);
  run::BeginRecording(*recorder_, levels_);
}

RecordedRun::~RecordedRun() { Stop(); }

trace::Recording RecordedRun::Recording() const {
  return recorder_ != nullptr ? recorder_->Snapshot() : trace::Recording{};
}

void RecordedRun::Stop() {
  if (!running_) return;
  running_ = false;
  sim::StopVirtualTime();
  // The recorder itself is kept, so Recording still answers after Stop.
  if (recorder_ != nullptr) WatchService(nullptr);
}
