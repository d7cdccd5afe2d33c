#include "trace/recorder.h"

#include <algorithm>
#include <atomic>

#include "platform/env.h"
#include "platform/virtual_time.h"

namespace trace {
namespace {

// Counter samples closer than this to the one before replace it: a job
// charges its ink line by line, and a timeline needs no more than this.
constexpr long long kCounterGrainUs = 1000;

std::atomic<int> generations{0};

// The calling thread's lane in the recording of `generation`.
struct ThreadLane {
  int generation = -1;
  int lane = -1;
};
thread_local ThreadLane threadLane;

const char* AnswerName(RequestAnswer answer) {
  switch (answer) {
    case RequestAnswer::kAccepted:
      return "accepted";
    case RequestAnswer::kNoSuchUser:
      return "no such user";
    case RequestAnswer::kCancelled:
      return "cancelled";
    case RequestAnswer::kStop:
      return "stop";
    case RequestAnswer::kNothingToStop:
      return "nothing to stop";
    case RequestAnswer::kThreadNotStarted:
      return "lost: no thread";
  }
  return "?";
}

}  // namespace

Recorder::Recorder(std::string program, const std::string& mainThread)
    : generation_(++generations), program_(std::move(program)) {
  virtualTime_ = platform::VirtualTimeRunning();
  if (virtualTime_) seed_ = std::to_string(platform::VirtualTimeInUse().seed);
  platform::SystemMutexLock hold(&lock_);
  threadLane = ThreadLane{generation_, 0};
  names_.push_back(mainThread);
  lanes_.emplace_back();
}

int Recorder::LaneOfThisThread() {
  if (threadLane.generation != generation_) {
    threadLane = ThreadLane{generation_, static_cast<int>(names_.size())};
    names_.push_back("print thread " + std::to_string(threadLane.lane));
    lanes_.emplace_back();
  }
  return threadLane.lane;
}

Event Recorder::Make(char phase, const std::string& name, const char* category) {
  Event event;
  event.phase = phase;
  event.name = name;
  event.category = category;
  event.ts = platform::ElapsedMicros();
  event.thread = LaneOfThisThread();
  return event;
}

void Recorder::Begin(Event event) {
  lanes_[event.thread].open.push_back(event.name);
  events_.push_back(std::move(event));
}

void Recorder::End(const std::string& name, const Event& closing) {
  std::vector<std::string>& open = lanes_[closing.thread].open;
  bool found = false;
  for (const std::string& span : open) found |= span == name;
  if (!found) return;  // never begun here: nothing to balance
  while (!open.empty()) {
    const bool last = open.back() == name;
    Event end = closing;
    end.name = open.back();
    if (!last) {
      end.text.clear();
      end.numbers.clear();
    }
    events_.push_back(std::move(end));
    open.pop_back();
    if (last) break;
  }
}

void Recorder::Counter(const char* name, const char* key, double value) {
  const long long now = platform::ElapsedMicros();
  CounterSamples& samples = counters_[name];
  // The first sample stays: it is where the line starts.
  if (samples.count >= 2 && now - events_[samples.latest].ts < kCounterGrainUs) {
    events_[samples.latest].numbers = {{key, value}};
    return;
  }
  Event event = Make('C', name, "counter");
  event.numbers = {{key, value}};
  samples.latest = events_.size();
  ++samples.count;
  events_.push_back(std::move(event));
}

Recording Recorder::Snapshot(bool fromProgramThread) {
  platform::SystemMutexLock hold(&lock_);
  Recording recording;
  recording.events = events_;
  recording.threads = names_;
  recording.program = program_;
  recording.virtualTime = virtualTime_;
  recording.seed = seed_;
  for (const Event& event : events_) recording.end = std::max(recording.end, event.ts);
  if (fromProgramThread) recording.end = std::max(recording.end, platform::ElapsedMicros());
  for (size_t lane = 0; lane < lanes_.size(); ++lane) {
    const std::vector<std::string>& open = lanes_[lane].open;
    for (auto name = open.rbegin(); name != open.rend(); ++name) {
      Event end;
      end.phase = 'E';
      end.name = *name;
      end.ts = recording.end;
      end.thread = static_cast<int>(lane);
      recording.events.push_back(std::move(end));
    }
  }
  return recording;
}

void Recorder::PrintCalled(const std::string& user, const std::string& file) {
  platform::SystemMutexLock hold(&lock_);
  Event event = Make('B', "Print", "print");
  event.text = {{"user", user}, {"file", file}};
  lanes_[event.thread].user = user;
  lanes_[event.thread].file = file;
  Begin(std::move(event));
}

void Recorder::PrintAnswered(RequestAnswer answer, int request) {
  platform::SystemMutexLock hold(&lock_);
  if (answer == RequestAnswer::kAccepted) {
    Event flow = Make('s', "request", "flow");
    flow.flow = request;
    events_.push_back(std::move(flow));
    return;
  }
  if (answer == RequestAnswer::kStop) return;  // the stop itself is its event
  Event event = Make('i', AnswerName(answer), "refusal");
  const Lane& lane = lanes_[event.thread];
  event.text = {{"user", lane.user}, {"file", lane.file}};
  events_.push_back(std::move(event));
}

void Recorder::PrintEnded() {
  platform::SystemMutexLock hold(&lock_);
  End("Print", Make('E', "Print", "print"));
}

void Recorder::StopSet(int value) {
  platform::SystemMutexLock hold(&lock_);
  events_.push_back(Make('i', value != 0 ? "stop raised" : "stop cleared", "stop"));
}

void Recorder::WorkerStarted() {
  platform::SystemMutexLock hold(&lock_);
  Begin(Make('B', "worker", "worker"));
}

void Recorder::WorkerEnded() {
  platform::SystemMutexLock hold(&lock_);
  End("worker", Make('E', "worker", "worker"));
}

void Recorder::JobQueued(const std::string&, const std::string&, int length) {
  platform::SystemMutexLock hold(&lock_);
  Counter("queue", "jobs", length);
}

void Recorder::QueueFull(const std::string& user, const std::string& file) {
  platform::SystemMutexLock hold(&lock_);
  Event event = Make('i', "queue full", "refusal");
  event.text = {{"user", user}, {"file", file}};
  events_.push_back(std::move(event));
}

void Recorder::QueueShortened(int length) {
  platform::SystemMutexLock hold(&lock_);
  Counter("queue", "jobs", length);
}

void Recorder::JobStarted(const std::string& user, const std::string& file, int request) {
  platform::SystemMutexLock hold(&lock_);
  Event event = Make('B', "job", "job");
  event.text = {{"user", user}, {"file", file}};
  event.numbers = {{"request", request}};
  lanes_[event.thread].job = file;
  const long long ts = event.ts;
  const int thread = event.thread;
  Begin(std::move(event));
  if (request > 0) {
    Event flow = Make('f', "request", "flow");
    flow.ts = ts;
    flow.thread = thread;
    flow.flow = request;
    events_.push_back(std::move(flow));
  }
}

void Recorder::PageStarted(std::int64_t page) {
  platform::SystemMutexLock hold(&lock_);
  Event event = Make('B', "page", "page");
  event.text = {{"file", lanes_[event.thread].job}};
  event.numbers = {{"page", static_cast<double>(page)}};
  Begin(std::move(event));
}

void Recorder::PageEnded(std::int64_t) {
  platform::SystemMutexLock hold(&lock_);
  End("page", Make('E', "page", "page"));
}

void Recorder::PauseStarted(int ms) {
  platform::SystemMutexLock hold(&lock_);
  Event event = Make('B', "pause", "pause");
  event.numbers = {{"ms", ms}};
  Begin(std::move(event));
}

void Recorder::PauseEnded() {
  platform::SystemMutexLock hold(&lock_);
  End("pause", Make('E', "pause", "pause"));
}

void Recorder::StopHonoured() {
  platform::SystemMutexLock hold(&lock_);
  Event event = Make('i', "stop honoured", "stop");
  event.text = {{"file", lanes_[event.thread].job}};
  events_.push_back(std::move(event));
}

void Recorder::JobEnded(const JobReport& job) {
  platform::SystemMutexLock hold(&lock_);
  Event end = Make('E', "job", "job");
  end.text = {{"end", JobEndName(job.end)}};
  end.numbers = {{"pages", static_cast<double>(job.pages)},
                 {"ink", static_cast<double>(job.ink)},
                 {"paper used", job.paperUsed},
                 {"ink used", job.inkUsed}};
  End("job", end);
  // A job the worker refused or could not print is also a refusal of its own.
  if (job.end != JobEnd::kPrinted && job.end != JobEnd::kStopped) {
    Event refusal = Make('i', JobEndName(job.end), "refusal");
    refusal.text = {{"file", job.file}};
    events_.push_back(std::move(refusal));
  }
}

void Recorder::SupplyChanged(const Supply& levels) {
  platform::SystemMutexLock hold(&lock_);
  if (levels.paper != paper_) Counter("paper", "sheets", levels.paper);
  if (levels.ink != ink_) Counter("ink", "units", levels.ink);
  paper_ = levels.paper;
  ink_ = levels.ink;
}

void Recorder::AdminCommandRun(const char* command) {
  platform::SystemMutexLock hold(&lock_);
  Event event = Make('i', "admin", "admin");
  event.text = {{"command", command}};
  events_.push_back(std::move(event));
}

void Recorder::RechargeStep(int paper, int ink) {
  platform::SystemMutexLock hold(&lock_);
  Event event = Make('i', "recharge step", "recharge");
  event.numbers = {{"paper", paper}, {"ink", ink}};
  events_.push_back(std::move(event));
}

}  // namespace trace
