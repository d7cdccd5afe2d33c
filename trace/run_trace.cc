#include "trace/run_trace.h"

#include <atomic>
#include <cstdio>

#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/standard_output.h"
#include "platform/virtual_time.h"
#include "service/events.h"
#include "service/state.h"
#include "trace/recorder.h"
#include "trace/timeline_svg.h"
#include "trace/trace_json.h"

namespace trace {
namespace {

struct RunTrace {
  Recorder* recorder = nullptr;
  std::string program;
  std::string tracePath;
  std::string timelinePath;
};

// Never destroyed: an interrupt may write while the program ends.
RunTrace& TheRunTrace() {
  static RunTrace* run = new RunTrace;
  return *run;
}

std::atomic<bool> written{false};

// Writes both files once; failures are said on standard error, by the
// program's own report on its threads, plainly on an interrupt's (which may
// take none of the program's locks).
bool WriteFiles(bool fromProgramThread) {
  RunTrace& run = TheRunTrace();
  if (run.recorder == nullptr || written.exchange(true)) return true;
  const Recording recording = run.recorder->Snapshot(fromProgramThread);
  bool ok = true;
  auto write = [&](const std::string& path, const std::string& bytes) {
    if (path.empty()) return;
    const int error = platform::WriteWholeFile(path, bytes);
    if (error == 0) return;
    ok = false;
    if (fromProgramThread) {
      platform::ReportFailure(path, platform::ErrorText(error));
    } else {
      std::fprintf(stderr, "%s: %s: %s\n", run.program.c_str(), path.c_str(),
                   platform::ErrorText(error).c_str());
    }
  };
  write(run.tracePath, TraceJson(recording));
  write(run.timelinePath, TimelineSvg(recording));
  return ok;
}

void WriteOnInterrupt() { WriteFiles(false); }

}  // namespace

OptionRead ReadRunOption(int argc, char** argv, int& i, RunOptions& options) {
  const std::string argument = argv[i];
  const bool hasValue = i + 1 < argc;
  if (argument == "--virtual-time") {
    options.virtualTime = true;
    return OptionRead::kTaken;
  }
  if (argument == "--seed" && hasValue) {
    if (!platform::ParseSeed(argv[++i], options.seed)) return OptionRead::kBadSeed;
    options.seedGiven = true;
    return OptionRead::kTaken;
  }
  if ((argument == "--trace" || argument == "--timeline") && hasValue && argv[i + 1][0] != '\0') {
    (argument == "--trace" ? options.trace : options.timeline) = argv[++i];
    return OptionRead::kTaken;
  }
  return OptionRead::kNotOurs;
}

void StartRun(const std::string& program, const std::string& mainThread,
              const RunOptions& options) {
  // Read before the simulation starts: a lock taken in it would be a
  // scheduling point, and a traced run would then take another interleaving
  // than the same seed without the trace.
  const Supply levels = PrinterLevels();
  if (options.virtualTime) {
    platform::VirtualTimeOptions simulated;
    simulated.seed = options.seed;
    simulated.threadName = mainThread;
    platform::StartVirtualTime(simulated);
  }
  if (options.trace.empty() && options.timeline.empty()) return;
  RunTrace& run = TheRunTrace();
  run.program = program;
  run.tracePath = options.trace;
  run.timelinePath = options.timeline;
  run.recorder = new Recorder(program, mainThread);
  // The levels and the queue as the run starts, so the lines start there.
  run.recorder->SupplyChanged(levels);
  run.recorder->QueueShortened(0);
  WatchService(run.recorder);
  platform::OnInterrupt(WriteOnInterrupt);
}

bool FinishRun() { return WriteFiles(true); }

}  // namespace trace
