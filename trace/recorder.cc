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
    {Kind::kNothingToStop, "stop", "nothing to stop"},
    {Kind::kThread, "thread", "print thread"},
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
