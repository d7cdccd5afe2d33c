#include "trace/run_trace.h"

#include <atomic>
#include <cstdio>
#include <cstring>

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

constexpr char kMissingValue[] = "값이 없습니다: %s";
constexpr char kWrongValue[] = "'%s' 은(는) 받을 수 없습니다: %s";
constexpr char kTakesSeed[] = "0부터 18446744073709551615까지의 십진 정수를 주세요";
constexpr char kTakesFile[] = "파일 이름을 주세요 (--로 시작하는 이름은 ./ 를 앞에 붙여서)";
constexpr char kSeedAlone[] = "--virtual-time 과 함께만 쓸 수 있습니다";
constexpr char kSameFile[] = "같은 파일에 둘을 쓸 수 없습니다: %s, %s";

// The trace as the run goes: each event is written as it is whole, to a
// file that takes the target's place only at the end, so that memory stays
// the same however long the run.
class TraceStream final : public EventSink {
 public:
  explicit TraceStream(const std::string& path) {
    error_ = file_.Open(path);
    if (error_ == 0) file_.Write(TraceJsonStart());
  }
  void Take(const Event& event) override {
    if (error_ == 0) file_.Write(TraceJsonEvent(event) + ",\n");
  }
  // 0, or the error number of what failed since the start.
  int Finish(const Recording& recording) {
    if (error_ != 0) return error_;
    file_.Write(TraceJsonEnd(recording));
    return file_.Commit();
  }

 private:
  platform::WholeFile file_;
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
bool WriteFiles(bool fromProgramThread) {
  RunTrace& run = TheRunTrace();
  Recording recording = run.recorder->Finish(fromProgramThread);
  bool ok = true;
  auto said = [&](const std::string& path, int error) {
    if (error == 0) return;
    ok = false;
    if (fromProgramThread) {
      platform::ReportFailure(path, platform::ErrorText(error));
    } else {
      std::fprintf(stderr, "%s: %s: %s\n", run.program.c_str(), path.c_str(),
                   platform::ErrorText(error).c_str());
    }
  };
  if (run.trace != nullptr) said(run.tracePath, run.trace->Finish(recording));
  if (run.picture != nullptr) {
    recording.events = run.picture->Events();
    said(run.timelinePath, platform::WriteWholeFile(run.timelinePath, TimelineSvg(recording)));
  }
  return ok;
}

void WriteOnInterrupt() { writtenWhole = WriteFiles(false); }
void WriteAtEnd() { writtenWhole = WriteFiles(true); }

// Says "<program>: <option>: <reason>" with the reason formatted.
void SayOption(const char* option, const char* format, const char* a, const char* b = "") {
  char reason[512];
  std::snprintf(reason, sizeof reason, format, a, b);
  platform::ReportFailure(option, reason);
}

}  // namespace

InfoAsked FindInfoAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      return InfoAsked::kHelp;
    }
    if (std::strcmp(argv[i], "--version") == 0) return InfoAsked::kVersion;
  }
  return InfoAsked::kNone;
}

bool ReadOptionValue(int argc, char** argv, int& i, const char* takes, const char*& value) {
  if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
    SayOption(argv[i], kMissingValue, takes);
    return false;
  }
  value = argv[++i];
  return true;
}

void SayWrongValue(const char* option, const char* value, const char* takes) {
  SayOption(option, kWrongValue, value, takes);
}

OptionRead ReadRunOption(int argc, char** argv, int& i, RunOptions& options) {
  const std::string argument = argv[i];
  const char* value = nullptr;
  if (argument == "--virtual-time") {
    options.virtualTime = true;
    return OptionRead::kTaken;
  }
  if (argument == "--seed") {
    if (!ReadOptionValue(argc, argv, i, kTakesSeed, value)) return OptionRead::kWrong;
    if (!platform::ParseSeed(value, options.seed)) {
      SayWrongValue("--seed", value, kTakesSeed);
      return OptionRead::kWrong;
    }
    options.seedGiven = true;
    return OptionRead::kTaken;
  }
  if (argument == "--trace" || argument == "--timeline") {
    if (!ReadOptionValue(argc, argv, i, kTakesFile, value)) return OptionRead::kWrong;
    if (value[0] == '\0') {
      SayWrongValue(argument.c_str(), value, kTakesFile);
      return OptionRead::kWrong;
    }
    (argument == "--trace" ? options.trace : options.timeline) = value;
    return OptionRead::kTaken;
  }
  return OptionRead::kNotOurs;
}

bool CheckRunOptions(const RunOptions& options) {
  // A seed without virtual time would choose nothing.
  if (options.seedGiven && !options.virtualTime) {
    platform::ReportFailure("--seed", kSeedAlone);
    return false;
  }
  // One file cannot hold both: the picture would replace the trace.
  if (!options.trace.empty() && !options.timeline.empty() &&
      platform::SameFile(options.trace, options.timeline)) {
    SayOption("--trace, --timeline", kSameFile, options.trace.c_str(), options.timeline.c_str());
    return false;
  }
  return true;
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
  if (options.trace.empty() && options.timeline.empty()) {
    platform::ReleaseInterrupts();
    return;
  }
  RunTrace& run = TheRunTrace();
  run.program = program;
  run.tracePath = options.trace;
  run.timelinePath = options.timeline;
  // Neither keeps the run's events: the trace is written as they come, the
  // picture keeps what it draws.
  std::vector<EventSink*> sinks;
  if (!options.trace.empty()) sinks.push_back(run.trace = new TraceStream(options.trace));
  if (!options.timeline.empty()) sinks.push_back(run.picture = new TimelineEvents);
  run.recorder = new Recorder(program, mainThread, sinks, false);
  // The levels and the queue as the run starts, so the lines start there.
  run.recorder->SupplyChanged(levels);
  run.recorder->QueueShortened(0);
  WatchService(run.recorder);
  platform::OnInterrupt(WriteOnInterrupt);
}

bool FinishRun() {
  if (TheRunTrace().recorder == nullptr) return true;
  // An interrupt that came meanwhile has written the files, or waits here
  // until they are written; then the program ends by it.
  platform::RunEndInsteadOfInterruptAction(WriteAtEnd);
  platform::EndIfInterrupted();
  return writtenWhole;
}

}  // namespace trace
