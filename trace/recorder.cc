#include "trace/recorder.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "platform/thread.h"
#include "service/supply.h"
#include "trace/escape.h"

namespace trace {
namespace {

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

// Each kind's category and fixed name, in the order of Kind.
struct KindNames {
  Kind kind;
  const char* category;
  const char* name;
};
constexpr KindNames kKinds[] = {
    // A request's call, its job and the arrow between them share a
    // category: a flow binds to the span of its own category that starts
    // at its moment on its thread (DevTools' trace engine asks for this).
    {Kind::kPrint, "request", "Print"},
    {Kind::kPause, "pause", "pause"},
    {Kind::kWorker, "worker", "worker"},
    {Kind::kJob, "request", "job"},
    {Kind::kPage, "page", "page"},
    {Kind::kStopRaised, "stop", "stop raised"},
    {Kind::kStopCleared, "stop", "stop cleared"},
    {Kind::kStopHonoured, "stop", "stop honoured"},
    {Kind::kRefusal, "refusal", nullptr},
    {Kind::kAdmin, "admin", "admin"},
    {Kind::kRecharge, "recharge", "recharge step"},
    {Kind::kCounter, "counter", nullptr},
    {Kind::kRequest, "request", "request"},
    {Kind::kFault, "fault", "injected fault"},
    {Kind::kQueued, "queue", "queued"},
    {Kind::kInterrupt, "run", nullptr},
};

const KindNames& NamesOf(Kind kind) {
  const KindNames& names = kKinds[static_cast<int>(kind)];
  assert(names.kind == kind && "kKinds follows the order of Kind");
  return names;
}

}  // namespace

const char* CategoryOf(Kind kind) { return NamesOf(kind).category; }
const char* NameOf(Kind kind) { return NamesOf(kind).name; }

Recorder::Recorder(RunDescription run, Clock clock, const std::string& mainThread,
                   std::vector<EventSink*> sinks, bool keep)
    : run_(std::move(run)), clock_(clock), sinks_(std::move(sinks)), keep_(keep) {
  platform::SystemMutexLock hold(&lock_);
  laneOf_[platform::CurrentThreadKey()] = 0;
  mainName_ = ValidUtf8(mainThread);
  lanes_.emplace_back();
}

int Recorder::LaneOfThisThread() {
  // Keyed by the thread the program sees: in virtual time the simulated one,
  // whose fibers share a system thread.
  const std::uint64_t key = platform::CurrentThreadKey();
  const auto known = laneOf_.find(key);
  if (known != laneOf_.end()) return known->second;
  // A thread seen for the first time takes the first lane no thread holds.
  size_t lane = 1;
  while (lane < lanes_.size() && lanes_[lane].busy) ++lane;
  if (lane == lanes_.size()) lanes_.emplace_back();
  Lane& taken = lanes_[lane];
  taken.busy = true;
  taken.user.clear();
  taken.file.clear();
  taken.job.clear();
  taken.members.push_back(++printThreads_);
  laneOf_[key] = static_cast<int>(lane);
  return static_cast<int>(lane);
}

void Recorder::ReleaseIfDone(int lane) {
  if (lane == 0 || !lanes_[lane].open.empty()) return;
  lanes_[lane].busy = false;
  // This thread is done; should it record again, it is a thread anew.
  laneOf_.erase(platform::CurrentThreadKey());
}

long long Recorder::Stamp(int lane, long long ts) {
  long long& last = lanes_[lane].last;
  last = std::max(ts, last + 1);
  return last;
}

Event Recorder::Make(char phase, Kind kind, const std::string& name) {
  Event event;
  event.phase = phase;
  event.kind = kind;
  event.name = NameOf(kind) != nullptr ? NameOf(kind) : name;
  event.category = CategoryOf(kind);
  event.thread = LaneOfThisThread();
  // A counter is a track of its own: its samples keep their instant.
  event.ts = phase == 'C' ? clock_() : Stamp(event.thread, clock_());
  return event;
}

void Recorder::Emit(Event event) {
  if (finished_) return;
  last_ = std::max(last_, event.ts + event.dur);
  for (EventSink* sink : sinks_) sink->Take(event);
  if (keep_) events_.push_back(std::move(event));
}

void Recorder::Begin(Event event) {
  last_ = std::max(last_, event.ts);
  const int lane = event.thread;
  lanes_[lane].open.push_back(Open{std::move(event)});
}

void Recorder::End(Kind kind, const Event& closing,
                   const std::pair<std::string, std::string>& innerEnd) {
  std::vector<Open>& open = lanes_[closing.thread].open;
  bool found = false;
  for (const Open& span : open) found |= span.begin.kind == kind;
  // An end whose begin this lane never saw would be a fault of the service's
  // events; in a build with checks it stops here.
  assert((found || finished_ || dropped_.load()) && "a span ended that never began on its thread");
  if (!found) return;
  for (bool innermost = true; !open.empty(); innermost = false) {
    Event span = std::move(open.back().begin);
    open.pop_back();
    const bool last = span.kind == kind;
    span.phase = 'X';
    // Each span that ends here ends after the one inside it.
    const long long end = innermost ? closing.ts : Stamp(closing.thread, closing.ts);
    span.dur = end - span.ts;
    if (last) {
      span.text.insert(span.text.end(), closing.text.begin(), closing.text.end());
      span.numbers.insert(span.numbers.end(), closing.numbers.begin(), closing.numbers.end());
    } else if (!innerEnd.first.empty()) {
      span.text.push_back(innerEnd);
    }
    Emit(std::move(span));
    if (last) break;
  }
}

void Recorder::Counter(const char* name, const char* key, double value) {
  Event event = Make('C', Kind::kCounter, name);
  event.numbers = {{key, value}};
  Pending& pending = counters_[name];
  if (!pending.samples.empty() && pending.samples.front().ts != event.ts) FlushCounter(pending);
  last_ = std::max(last_, event.ts);
  pending.samples.push_back(std::move(event));
}

// Of the samples of one instant, a viewer needs where the line comes from
// and goes to, and the highest and lowest it reached there: the others lie
// on the step between them.
void Recorder::FlushCounter(Pending& pending) {
  std::vector<Event>& samples = pending.samples;
  if (samples.empty()) return;
  size_t low = 0;
  size_t high = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].numbers[0].second < samples[low].numbers[0].second) low = i;
    if (samples[i].numbers[0].second > samples[high].numbers[0].second) high = i;
  }
  for (size_t i = 0; i < samples.size(); ++i) {
    if (i == 0 || i == low || i == high || i + 1 == samples.size()) Emit(samples[i]);
  }
  samples.clear();
}

std::vector<std::string> Recorder::LaneNames() const {
  std::vector<std::string> names{mainName_};
  for (size_t lane = 1; lane < lanes_.size(); ++lane) {
    const std::vector<int>& members = lanes_[lane].members;
    if (members.size() == 1) {
      names.push_back("print thread " + std::to_string(members[0]));
      continue;
    }
    // Threads that never lived at once share it, named by their numbers:
    // a run of consecutive ones as a range, then the first few and a count.
    std::string name = "print threads ";
    const bool consecutive =
        members.back() - members.front() + 1 == static_cast<int>(members.size());
    if (consecutive) {
      name += std::to_string(members.front()) + "\xE2\x80\x93" + std::to_string(members.back());
    } else {
      for (size_t i = 0; i < members.size() && i < 3; ++i) {
        name += (i == 0 ? "" : ", ") + std::to_string(members[i]);
      }
      if (members.size() > 3) name += " \xE2\x80\xA6 (" + std::to_string(members.size()) + ")";
    }
    names.push_back(name);
  }
  return names;
}

long long Recorder::EndOfRecording(bool fromProgramThread) const {
  // A thread outside the program's may not read the simulated clock.
  return fromProgramThread ? std::max(last_, clock_()) : last_;
}

Recording Recorder::Described() const {
  Recording recording;
  recording.threads = LaneNames();
  recording.threadCount = 1 + printThreads_;
  recording.program = run_.program;
  recording.virtualTime = run_.virtualTime;
  recording.seed = run_.seed;
  recording.machine = run_.machine;
  return recording;
}

Recording Recorder::Snapshot(bool fromProgramThread) {
  platform::SystemMutexLock hold(&lock_);
  Recording recording = Described();
  recording.events = events_;
  recording.end = EndOfRecording(fromProgramThread);
  for (auto& [name, pending] : counters_) {
    recording.events.insert(recording.events.end(), pending.samples.begin(), pending.samples.end());
  }
  for (const Lane& lane : lanes_) {
    long long last = lane.last;
    for (auto span = lane.open.rbegin(); span != lane.open.rend(); ++span) {
      Event end = span->begin;
      end.phase = 'X';
      last = std::max(recording.end, last + 1);
      end.dur = last - end.ts;
      recording.events.push_back(std::move(end));
    }
  }
  return recording;
}

Recording Recorder::Finish(bool fromProgramThread, const Interruption* interruption) {
  platform::SystemMutexLock hold(&lock_);
  long long last = EndOfRecording(fromProgramThread);
  if (interruption != nullptr) {
    // The run ended when the request came, not at its last event: a run
    // waiting in a pause when it was stopped has that much more.
    last = std::max(last, interruption->at);
    Event mark;
    mark.phase = 'i';
    mark.kind = Kind::kInterrupt;
    mark.category = CategoryOf(mark.kind);
    mark.name = "interrupted by " + interruption->by;
    mark.ts = last;
    Emit(std::move(mark));
  }
  for (auto& [name, pending] : counters_) FlushCounter(pending);
  for (size_t lane = 0; lane < lanes_.size(); ++lane) {
    while (!lanes_[lane].open.empty()) {
      Event end;
      end.thread = static_cast<int>(lane);
      end.ts = Stamp(end.thread, last);
      End(lanes_[lane].open.back().begin.kind, end);
    }
  }
  finished_ = true;
  Recording recording = Described();
  recording.dropped = dropped_.load();
  recording.events = keep_ ? events_ : std::vector<Event>{};
  recording.end = last;
  if (interruption != nullptr) recording.interruption = interruption->by;
  return recording;
}

void Recorder::PrintCalled(const std::string& user, const std::string& file) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('B', Kind::kPrint);
    event.text = {{"user", ValidUtf8(user)}, {"file", ValidUtf8(file)}};
    lanes_[event.thread].user = ValidUtf8(user);
    lanes_[event.thread].file = ValidUtf8(file);
    Begin(std::move(event));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::PrintAnswered(RequestAnswer answer, int request) {
  try {
    platform::SystemMutexLock hold(&lock_);
    // The call's span says how it was answered, so a stop is drawn as one.
    std::vector<Open>& open = lanes_[LaneOfThisThread()].open;
    long long called = -1;  // when the call began
    for (auto span = open.rbegin(); span != open.rend(); ++span) {
      if (span->begin.kind != Kind::kPrint) continue;
      span->begin.text.emplace_back("answer", AnswerName(answer));
      called = span->begin.ts;
      break;
    }
    if (answer == RequestAnswer::kAccepted) {
      Event flow = Make('s', Kind::kRequest);
      flow.flow = request;
      // The arrow leaves from the call's start, where it binds to the call.
      if (called >= 0) flow.ts = called;
      Emit(std::move(flow));
      const auto waiting = flowEndsWaiting_.find(request);
      if (waiting == flowEndsWaiting_.end()) {
        flowsStarted_.insert(request);
      } else {
        Emit(std::move(waiting->second));
        flowEndsWaiting_.erase(waiting);
      }
      return;
    }
    if (answer == RequestAnswer::kStop) return;  // the stop itself is its event
    Event event = Make('i', Kind::kRefusal, AnswerName(answer));
    const Lane& lane = lanes_[event.thread];
    event.text = {{"user", lane.user}, {"file", lane.file}};
    Emit(std::move(event));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::PrintEnded() {
  try {
    platform::SystemMutexLock hold(&lock_);
    End(Kind::kPrint, Make('E', Kind::kPrint));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::StopSet(int value) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Emit(Make('i', value != 0 ? Kind::kStopRaised : Kind::kStopCleared));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::WorkerStarted() {
  try {
    platform::SystemMutexLock hold(&lock_);
    Begin(Make('B', Kind::kWorker));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::WorkerEnded() {
  try {
    platform::SystemMutexLock hold(&lock_);
    const Event end = Make('E', Kind::kWorker);
    End(Kind::kWorker, end);
    ReleaseIfDone(end.thread);
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::JobQueued(const std::string& user, const std::string& file, int length) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Counter("queue", "jobs", length);
    // A thread that leaves its job to the worker shows where it did, on its
    // own lane: the job is drawn on the worker's.
    const std::vector<Open>& open = lanes_[LaneOfThisThread()].open;
    if (std::none_of(open.begin(), open.end(),
                     [](const Open& span) { return span.begin.kind == Kind::kWorker; })) {
      Event queued = Make('i', Kind::kQueued);
      queued.text = {{"user", ValidUtf8(user)}, {"file", ValidUtf8(file)}};
      queued.numbers = {{"length", length}};
      Emit(std::move(queued));
    }
    ReleaseIfDone(LaneOfThisThread());  // a thread that queued its job ends
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::QueueFull(const std::string& user, const std::string& file) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('i', Kind::kRefusal, "queue full");
    event.text = {{"user", ValidUtf8(user)}, {"file", ValidUtf8(file)}};
    const int lane = event.thread;
    Emit(std::move(event));
    ReleaseIfDone(lane);  // its job dropped, the thread ends
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::QueueShortened(int length) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Counter("queue", "jobs", length);
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::JobStarted(const std::string& user, const std::string& file, int request) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('B', Kind::kJob);
    event.text = {{"user", ValidUtf8(user)}, {"file", ValidUtf8(file)}};
    event.numbers = {{"request", request}};
    lanes_[event.thread].job = ValidUtf8(file);
    const long long ts = event.ts;
    const int thread = event.thread;
    Begin(std::move(event));
    if (request > 0) {
      Event flow = Make('f', Kind::kRequest);
      flow.ts = ts;
      flow.thread = thread;
      flow.flow = request;
      if (flowsStarted_.erase(request) != 0) {
        Emit(std::move(flow));
      } else {
        flowEndsWaiting_.emplace(request, std::move(flow));
      }
    }
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::PageStarted(std::int64_t page) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('B', Kind::kPage);
    event.text = {{"file", lanes_[event.thread].job}};
    event.numbers = {{"page", static_cast<double>(page)}};
    Begin(std::move(event));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::PageEnded(std::int64_t) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Event end = Make('E', Kind::kPage);
    end.text = {{"end", "stamped"}};
    End(Kind::kPage, end);
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::PauseStarted(int ms) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('B', Kind::kPause);
    event.numbers = {{"ms", ms}};
    Begin(std::move(event));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::PauseEnded() {
  try {
    platform::SystemMutexLock hold(&lock_);
    End(Kind::kPause, Make('E', Kind::kPause));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::StopHonoured() {
  try {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('i', Kind::kStopHonoured);
    event.text = {{"file", lanes_[event.thread].job}};
    Emit(std::move(event));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::JobEnded(const JobReport& job) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Event end = Make('E', Kind::kJob);
    end.text = {{"end", JobEndName(job.end)}};
    end.numbers = {{"pages", static_cast<double>(job.pages)},
                   {"ink", static_cast<double>(job.ink)},
                   {"paper used", job.paperUsed},
                   {"ink used", job.inkUsed}};
    // A page still open was cut: by a stop, or by a failure that undid it.
    End(Kind::kJob, end, {"end", job.end == JobEnd::kStopped ? "cut by a stop" : "not printed"});
    // A job the worker refused or could not print is also a refusal of its own.
    if (job.end != JobEnd::kPrinted && job.end != JobEnd::kStopped) {
      Event refusal = Make('i', Kind::kRefusal, JobEndName(job.end));
      refusal.text = {{"file", ValidUtf8(job.file)}};
      Emit(std::move(refusal));
    }
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::SupplyChanged(const Supply& levels) {
  try {
    platform::SystemMutexLock hold(&lock_);
    if (levels.paper != paper_) Counter("paper", "sheets", levels.paper);
    if (levels.ink != ink_) Counter("ink", "units", levels.ink);
    paper_ = levels.paper;
    ink_ = levels.ink;
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::AdminCommandRun(const char* command) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('i', Kind::kAdmin);
    event.text = {{"command", ValidUtf8(command)}};
    Emit(std::move(event));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

void Recorder::RechargeStep(int paper, int ink) {
  try {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('i', Kind::kRecharge);
    event.numbers = {{"paper", paper}, {"ink", ink}};
    Emit(std::move(event));
  } catch (const std::bad_alloc&) {
    dropped_.store(true);
  }
}

}  // namespace trace
