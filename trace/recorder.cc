#include "trace/recorder.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "platform/thread.h"
#include "service/supply.h"
#include "trace/escape.h"

namespace trace {
namespace {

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

const char* LevelName(Level level) {
  switch (level) {
    case Level::kQueue:
      return "queue";
    case Level::kPaper:
      return "paper";
    case Level::kInk:
      return "ink";
    case Level::kNone:
      break;
  }
  return "";
}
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
                   const std::pair<std::string, std::string>& innerEnd, PageEnd innerPageEnd) {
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
      if (closing.pageEnd != PageEnd::kOpen) span.pageEnd = closing.pageEnd;
      if (closing.jobEnd) span.jobEnd = closing.jobEnd;
    } else {
      if (!innerEnd.first.empty()) span.text.push_back(innerEnd);
      if (span.kind == Kind::kPage) span.pageEnd = innerPageEnd;
    }
    Emit(std::move(span));
    if (last) break;
  }
}

void Recorder::Counter(Level level, const char* key, double value) {
  Event event = Make('C', Kind::kCounter, LevelName(level));
  event.level = level;
  event.numbers = {{key, value}};
  Pending& pending = counters_[LevelName(level)];
  if (!pending.samples.empty() && pending.samples.front().ts != event.ts) FlushCounter(pending);
  last_ = std::max(last_, event.ts);
  pending.samples.push_back(std::move(event));
}

// Of the samples of one instant, a viewer needs where the line comes from
// and goes to, and the highest and lowest it reached there: the others lie
// on the step between them.
void Recorder::FlushCounter(Pending& pending) {
  std::vector<Event>& samples = pending.samples;
  SampleRange range;
  for (size_t i = 0; i < samples.size(); ++i) range.Add(i, samples[i].numbers[0].second);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (range.Keeps(i)) Emit(samples[i]);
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

std::vector<Event> Recorder::ClosedAt(const Lane& lane, long long end) {
  std::vector<Event> closed;
  long long last = lane.last;
  for (auto span = lane.open.rbegin(); span != lane.open.rend(); ++span) {
    Event event = span->begin;
    event.phase = 'X';
    last = std::max(end, last + 1);
    event.dur = last - event.ts;
    closed.push_back(std::move(event));
  }
  return closed;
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
    for (Event& closed : ClosedAt(lane, recording.end))
      recording.events.push_back(std::move(closed));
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
  for (Lane& lane : lanes_) {
    for (Event& closed : ClosedAt(lane, last)) {
      lane.last = closed.ts + closed.dur;
      Emit(std::move(closed));
    }
    lane.open.clear();
  }
  finished_ = true;
  Recording recording = Described();
  recording.dropped = dropped_.load();
  recording.events = keep_ ? events_ : std::vector<Event>{};
  recording.end = last;
  if (interruption != nullptr) recording.interruption = interruption->by;
  return recording;
}

}  // namespace trace
