// The recorder's side of the service's watcher: each event of the service
// recorded as it comes. What it cannot record for want of memory it drops,
// and the recording says it is not whole.
#include "service/supply.h"
#include "trace/escape.h"
#include "trace/recorder.h"

namespace trace {

void Recorder::PrintCalled(const std::string& user, const std::string& file) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('B', Kind::kPrint);
    event.text = {{"user", ValidUtf8(user)}, {"file", ValidUtf8(file)}};
    lanes_[event.thread].user = ValidUtf8(user);
    lanes_[event.thread].file = ValidUtf8(file);
    Begin(std::move(event));
  });
}

void Recorder::PrintAnswered(RequestAnswer answer, int request) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    // The call's span says how it was answered, so a stop is drawn as one.
    std::vector<Open>& open = lanes_[LaneOfThisThread()].open;
    long long called = -1;  // when the call began
    for (auto span = open.rbegin(); span != open.rend(); ++span) {
      if (span->begin.kind != Kind::kPrint) continue;
      span->begin.text.emplace_back("answer", AnswerName(answer));
      span->begin.answer = answer;
      called = span->begin.ts;
      break;
    }
    if (answer == RequestAnswer::kAccepted) {
      Event flow = Make('s', Kind::kRequest);
      flow.flow = request;
      // The arrow leaves from the call's start, where it binds to the call.
      if (called >= 0) flow.ts = called;
      FlowStarted(std::move(flow));
      return;
    }
    if (answer == RequestAnswer::kStop) return;  // the stop itself is its event
    // A stop that found nothing printing refused nothing a user asked for.
    Event event = answer == RequestAnswer::kNothingToStop
                      ? Make('i', Kind::kNothingToStop)
                      : Make('i', Kind::kRefusal, AnswerName(answer));
    const Lane& lane = lanes_[event.thread];
    event.text = {{"user", lane.user}, {"file", lane.file}};
    Emit(std::move(event));
  });
}

void Recorder::PrintEnded() {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    End(Kind::kPrint, Make('E', Kind::kPrint));
  });
}

void Recorder::StopSet(int value) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Emit(Make('i', value != 0 ? Kind::kStopRaised : Kind::kStopCleared));
  });
}

void Recorder::WorkerStarted() {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Begin(Make('B', Kind::kWorker));
  });
}

void Recorder::WorkerEnded() {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    const Event end = Make('E', Kind::kWorker);
    End(Kind::kWorker, end);
    ReleaseIfDone(end.thread);
  });
}

void Recorder::JobQueued(const std::string& user, const std::string& file, int length) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Counter(Level::kQueue, "jobs", length);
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
  });
}

void Recorder::PrintThreadBegan(int request) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    lanes_[LaneOfThisThread()].request = request;
    // The thread's own span, which every other of its spans lies in: a
    // lane that holds only a mark still holds a span, which readers that
    // draw spans alone (speedscope) would otherwise drop.
    Event began = Make('B', Kind::kThread);
    began.numbers = {{"request", request}};
    Begin(std::move(began));
  });
}

void Recorder::QueueFull(const std::string& user, const std::string& file) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('i', Kind::kRefusal, "queue full");
    event.text = {{"user", ValidUtf8(user)}, {"file", ValidUtf8(file)}};
    const int lane = event.thread;
    FlowDropped(lanes_[lane].request);
    Emit(std::move(event));
    ReleaseIfDone(lane);  // its job dropped, the thread ends
  });
}

void Recorder::QueueShortened(int length) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Counter(Level::kQueue, "jobs", length);
  });
}

void Recorder::JobStarted(const std::string& user, const std::string& file, int request) {
  Guarded([&] {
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
      FlowEnded(std::move(flow));
    }
  });
}

void Recorder::PageStarted(std::int64_t page) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('B', Kind::kPage);
    event.text = {{"file", lanes_[event.thread].job}};
    event.numbers = {{"page", static_cast<double>(page)}};
    Begin(std::move(event));
  });
}

void Recorder::PageEnded(std::int64_t) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Event end = Make('E', Kind::kPage);
    end.text = {{"end", "stamped"}};
    end.pageEnd = PageEnd::kStamped;
    End(Kind::kPage, end);
  });
}

void Recorder::PauseStarted(int ms) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('B', Kind::kPause);
    event.numbers = {{"ms", ms}};
    Begin(std::move(event));
  });
}

void Recorder::PauseEnded() {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    End(Kind::kPause, Make('E', Kind::kPause));
  });
}

void Recorder::StopHonoured() {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('i', Kind::kStopHonoured);
    event.text = {{"file", lanes_[event.thread].job}};
    Emit(std::move(event));
  });
}

void Recorder::JobEnded(const JobReport& job) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Event end = Make('E', Kind::kJob);
    end.text = {{"end", JobEndName(job.end)}};
    end.jobEnd = job.end;
    end.numbers = {{"pages", static_cast<double>(job.pages)},
                   {"ink", static_cast<double>(job.ink)},
                   {"paper used", job.paperUsed},
                   {"ink used", job.inkUsed}};
    // A page still open was cut: by a stop, or by a failure that undid it.
    const bool stopped = job.end == JobEnd::kStopped;
    End(Kind::kJob, end, {"end", stopped ? "cut by a stop" : "not printed"},
        stopped ? PageEnd::kCutByStop : PageEnd::kNotPrinted);
    // A job the worker refused or could not print is also a refusal of its own.
    if (job.end != JobEnd::kPrinted && job.end != JobEnd::kStopped) {
      Event refusal = Make('i', Kind::kRefusal, JobEndName(job.end));
      refusal.text = {{"file", ValidUtf8(job.file)}};
      Emit(std::move(refusal));
    }
  });
}

void Recorder::SupplyChanged(const Supply& levels) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    if (levels.paper != paper_) Counter(Level::kPaper, "sheets", levels.paper);
    if (levels.ink != ink_) Counter(Level::kInk, "units", levels.ink);
    paper_ = levels.paper;
    ink_ = levels.ink;
  });
}

void Recorder::AdminCommandRun(const char* command) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('i', Kind::kAdmin);
    event.text = {{"command", ValidUtf8(command)}};
    Emit(std::move(event));
  });
}

void Recorder::RechargeStep(int paper, int ink) {
  Guarded([&] {
    platform::SystemMutexLock hold(&lock_);
    Event event = Make('i', Kind::kRecharge);
    event.numbers = {{"paper", paper}, {"ink", ink}};
    Emit(std::move(event));
  });
}

}  // namespace trace
