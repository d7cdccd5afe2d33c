#include "run/run.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/standard_output.h"
#include "service/events.h"
#include "trace/timeline_events.h"
#include "trace/timeline_svg.h"
#include "trace/trace_json.h"

namespace run {
namespace {

// Said of a trace or picture whose target is a file the run printed.
constexpr char kReadByRunReason[] = "이 실행이 읽은 입력 파일이라 바꾸지 않았습니다";

using trace::Event;
using trace::EventSink;
using trace::Recorder;
using trace::Recording;
using trace::TimelineEvents;

// The trace as the run goes: each event is written as it is whole, to a
// file that takes the target's place only at the end, so that memory stays
// the same however long the run.
class TraceStream final : public EventSink {
 public:
  explicit TraceStream(const std::string& path) {
    error_ = file_.Open(path);
    if (error_ == 0) file_.Write(writer_.Start());
  }
  // 0, or the error number of why the file could not be begun.
  int OpenError() const { return error_; }
  void Take(const Event& event) override {
    if (error_ == 0) file_.Write(writer_.EventJson(event) + ",\n");
  }
  // 0, or the error number of what failed since the start.
  int Finish(const Recording& recording) {
    if (error_ != 0) return error_;
    file_.Write(writer_.End(recording));
    return file_.Commit();
  }

 private:
  platform::WholeFile file_;
  trace::TraceJsonWriter writer_;
  int error_ = 0;
};

struct RunTrace {
  Recorder* recorder = nullptr;
  TraceStream* trace = nullptr;
  TimelineEvents* picture = nullptr;
  std::string program;
  std::string tracePath;
  std::string timelinePath;
};

// Never destroyed: an interrupt may write while the program ends.
RunTrace& TheRunTrace() {
  static RunTrace* run = new RunTrace;
  return *run;
}

// Whether the files were written; set by whichever end wrote them.
std::atomic<bool> writtenWhole{true};

// Ends the recording and writes both files; failures are said on standard
// error, by the program's own report on its threads, plainly on an
// interrupt's (which may take none of the program's locks).
bool WriteFiles(bool fromProgramThread, const trace::Interruption* interruption) {
  RunTrace& run = TheRunTrace();
  Recording recording = run.recorder->Finish(fromProgramThread, interruption);
  bool ok = true;
  auto said = [&](const std::string& path, int error) {
    if (error == 0) return;
    ok = false;
    if (fromProgramThread) {
      platform::ReportFailure(path, TargetErrorText(error));
    } else {
      std::fprintf(stderr, "%s: %s: %s\n", run.program.c_str(), path.c_str(),
                   TargetErrorText(error).c_str());
    }
  };
  if (run.trace != nullptr) said(run.tracePath, run.trace->Finish(recording));
  if (run.picture != nullptr) {
    recording.events = run.picture->Events();
    recording.tally = run.picture->Counts();
    said(run.timelinePath,
         platform::WriteWholeFile(run.timelinePath, trace::TimelineSvg(recording)));
  }
  platform::ReleaseRunFiles();
  return ok;
}

// The story of an interrupted run ends when the request came: on the real
// clock, which any thread may read; a simulated clock is the program's
// threads' alone, so there it ends at the last event.
void WriteOnInterrupt() {
  trace::Interruption interruption;
  interruption.by = platform::InterruptName();
  if (!sim::VirtualTimeRunning()) interruption.at = platform::ElapsedMicros();
  // A deadlock's end writes the story too; it was asked by no one.
  writtenWhole = WriteFiles(false, interruption.by.empty() ? nullptr : &interruption);
}
void WriteAtEnd() { writtenWhole = WriteFiles(true, nullptr); }

// A deadlock in virtual time: said under the program's name after the
// transcript so far, the story written as an interrupted run's is, exit 3.
[[noreturn]] void EndOnDeadlock(const sim::VirtualDeadlock& deadlock) {
  platform::FlushOutput();
  std::string reason = deadlock.reason;
  for (const std::string& thread : deadlock.threads) reason += "\n  " + thread;
  platform::ReportFailure(sim::kDeadlockSubject, reason);
  std::fflush(stderr);
  platform::RunInterruptAction();
  platform::RestoreTerminalSettings();
  std::_Exit(3);
}

// Refuses, as a shell's redirection would, a target the run could not
// write, before the run starts; said on standard error.
bool TargetsWritable(const Options& options) {
  for (const std::string* target : {&options.trace, &options.timeline}) {
    if (target->empty()) continue;
    const int error = platform::CheckWholeFileTarget(*target);
    if (error != 0) {
      platform::ReportFailure(*target, TargetErrorText(error));
      return false;
    }
  }
  return true;
}

}  // namespace

std::string TargetErrorText(int error) {
  if (error == platform::kTargetReadByRun) return kReadByRunReason;
  return platform::ErrorText(error);
}

Supply StartClock(const sim::VirtualTimeOptions* simulated) {
  const Supply levels = PrinterLevels();
  if (simulated != nullptr) {
    sim::VirtualTimeOptions options = *simulated;
    options.onDeadlock = EndOnDeadlock;
    sim::StartVirtualTime(options);
  }
  return levels;
}

trace::RunDescription DescribeRun(const std::string& program) {
  trace::RunDescription run{program, sim::VirtualTimeRunning(), "", ""};
  if (run.virtualTime) {
    run.seed = std::to_string(sim::VirtualTimeInUse().seed);
    run.machine = sim::VirtualMachineInUse();
  }
  return run;
}

void BeginRecording(Recorder& recorder, const Supply& levels) {
  recorder.SupplyChanged(levels);
  recorder.QueueShortened(0);
  WatchService(&recorder);
}

bool Start(const std::string& program, const std::string& mainThread, const Options& options) {
  if (!TargetsWritable(options)) return false;
  sim::VirtualTimeOptions simulated;
  simulated.seed = options.seed;
  // The run a machine gives, for most seeds; the sweep's schedules reach
  // the rarer ones.
  simulated.schedule = sim::Schedule::kMachine;
  simulated.threadName = mainThread;
  const Supply levels = StartClock(options.virtualTime ? &simulated : nullptr);
  if (options.trace.empty() && options.timeline.empty()) {
    // With no file to write, an interrupt has only the terminal to give
    // back: the stop signals then take their default once that is done.
    if (platform::TerminalSettingsKept()) {
      platform::OnInterrupt(nullptr);
    } else {
      platform::ReleaseInterrupts();
    }
    return true;
  }
  // The worker's outputs are named by the time, and so may fall on the
  // name of the trace or the picture: the printout takes the next free
  // name then, so that neither replaces the other.
  for (const std::string* target : {&options.trace, &options.timeline}) {
    if (!target->empty()) platform::ReserveForRun(*target);
  }
  RunTrace& run = TheRunTrace();
  run.program = program;
  run.tracePath = options.trace;
  run.timelinePath = options.timeline;
  // Neither keeps the run's events: the trace is written as they come, the
  // picture keeps what it draws.
  std::vector<EventSink*> sinks;
  if (!options.trace.empty()) {
    run.trace = new TraceStream(options.trace);
    if (const int error = run.trace->OpenError(); error != 0) {
      // Asked to stop while it waited for a FIFO's reader: the program ends
      // by that request, as it would have without the wait.
      if (error == EINTR) platform::ReleaseInterrupts();
      platform::ReportFailure(options.trace, TargetErrorText(error));
      return false;
    }
    sinks.push_back(run.trace);
  }
  if (!options.timeline.empty()) sinks.push_back(run.picture = new TimelineEvents);
  run.recorder =
      new Recorder(DescribeRun(program), platform::ElapsedMicros, mainThread, sinks, false);
  BeginRecording(*run.recorder, levels);
  platform::OnInterrupt(WriteOnInterrupt);
  return true;
}

bool Finish() {
  if (TheRunTrace().recorder == nullptr) return true;
  // An interrupt that came meanwhile has written the files, or waits here
  // until they are written; then the program ends by it.
  platform::RunEndInsteadOfInterruptAction(WriteAtEnd);
  platform::EndIfInterrupted();
  return writtenWhole;
}

}  // namespace run
