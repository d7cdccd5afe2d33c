// A run's story as it happens: the service's events, stamped with the
// program's clock and the thread they happened on, each handed on as soon
// as it is whole (to a sink that streams the trace) and kept in memory only
// when asked. Spans open and close on one thread and are handed on as one
// complete event when they end; whatever a run leaves open (a page a stop
// cut, a run cut short) is closed when it ends. A print thread's lane is
// given to the next once its thread is done, so the lanes are as many as the
// threads alive at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "service/events.h"

namespace trace {

/// What an event is, as the picture and the tests tell events apart; the
/// trace writes it as the event's category (and, for most, its name).
enum class Kind : unsigned char {
  kPrint,          // span: a Print call
  kPause,          // span: a Print call's 2 s, a page's pause, a recharge step's wait
  kWorker,         // span: a print thread's run of PrintJobs
  kJob,            // span: a job, from its start to how it ended
  kPage,           // span: a page, to its stamp or to the stop that cut it
  kStopRaised,     // instant
  kStopCleared,    // instant
  kStopHonoured,   // instant: the worker ended a job for the stop
  kRefusal,        // instant: a Print refused, a job refused or failed, a full queue
  kAdmin,          // instant: an administrator command
  kRecharge,       // instant: a recharge step
  kCounter,        // counter: the queue, paper or ink
  kRequest,        // flow: from a request to the job that printed it
  kFault,          // instant: a platform call a test made fail, over every lane
  kQueued,         // instant: a print thread left its job in the queue for the worker
  kInterrupt,      // instant: the stop signal that ended the run, over every lane
  kNothingToStop,  // instant: a stop asked for while nothing printed
  kThread,         // span: a print thread, from its start to its end
};

/// The category the trace gives `kind`, and the name of its events where
/// that is fixed (null where the event names itself: a refusal, a counter).
const char* CategoryOf(Kind kind);
const char* NameOf(Kind kind);

/// How a page's span ended: stamped, cut by a stop, or never to be printed
/// (its job's output lost); open while it prints.
enum class PageEnd : unsigned char { kOpen, kStamped, kCutByStop, kNotPrinted };
/// The level a counter's sample is of.
enum class Level : unsigned char { kNone, kQueue, kPaper, kInk };
/// The counter's name in a trace: "queue", "paper", "ink".
const char* LevelName(Level level);

struct Event {
  char phase = 'i';  // 'X' a span, 'i' instant, 'C' counter, 's'/'f' flow
  Kind kind = Kind::kAdmin;
  std::string name;
  std::string category;  // CategoryOf(kind)
  long long ts = 0;      // microseconds on the program's clock; a span's start
  long long dur = 0;     // a span's length
  int thread = 0;        // the lane: 0 is the program's first thread
  int flow = 0;          // 's' and 'f': the request
  std::vector<std::pair<std::string, std::string>> text;  // arguments
  std::vector<std::pair<std::string, double>> numbers;
  // What the story's readers tell apart, as values; the arguments say the
  // same in words for a trace's readers.
  PageEnd pageEnd = PageEnd::kOpen;     // a page's span
  std::optional<JobEnd> jobEnd;         // a job's span
  std::optional<RequestAnswer> answer;  // a Print call's span
  Level level = Level::kNone;           // a counter's sample
};

/// The samples of one level over a stretch (one instant, one of a picture's
/// columns) that a reader needs: where the line comes from and goes to, and
/// the lowest and highest it reached there; the others lie on the steps
/// between. Places are the samples' own, in the order they were added.
struct SampleRange {
  std::size_t first = 0;
  std::size_t low = 0;
  std::size_t high = 0;
  std::size_t last = 0;
  double lowest = 0;
  double highest = 0;
  bool empty = true;

  void Add(std::size_t place, double value) {
    if (empty) {
      first = low = high = last = place;
      lowest = highest = value;
      empty = false;
      return;
    }
    if (value < lowest) {
      low = place;
      lowest = value;
    }
    if (value > highest) {
      high = place;
      highest = value;
    }
    last = place;
  }
  bool Keeps(std::size_t place) const {
    return !empty && (place == first || place == low || place == high || place == last);
  }
};

/// Where a recorder sends each event once it is whole (a span when it
/// ends), in that order: a span ends after the spans inside it.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Take(const Event& event) = 0;
};

/// What a run printed, as its output files show it: its jobs, the pages
/// stamped in the files that stayed, the pages a stop cut short, and the
/// stops honoured. `known` when counted as the events came, before any was
/// thinned away.
struct Tally {
  bool known = false;
  size_t jobs = 0;
  size_t wholePages = 0;
  size_t cutPages = 0;
  size_t stops = 0;          // stops raised (from cleared to raised)
  size_t nothingToStop = 0;  // stop commands while nothing printed
  size_t jobsCut = 0;        // jobs a stop ended after a line
  size_t jobsEmptied = 0;    // jobs a stop ended before their first line
  /// Instants of each kind on each lane: a dense kind is drawn with its count.
  std::map<std::pair<int, Kind>, size_t> instants;
};

/// What was recorded: the events in order and the threads' names.
struct Recording {
  std::vector<Event> events;
  Tally tally;                       // counted by a sink that thins; else counted from `events`
  std::vector<std::string> threads;  // by lane
  int threadCount = 1;               // threads seen: lanes are shared in turn
  std::string program;
  bool virtualTime = false;
  std::string seed;
  std::string machine;       // the machine virtual time modelled, when it did
  long long end = 0;         // the last timestamp, or the interrupt's moment
  std::string interruption;  // what ended the run early ("SIGTERM"); empty when it ran to its end
  bool dropped = false;      // events were left out for want of memory
};

/// What ended a run before its end: the request's name, and when it came
/// on the program's clock (-1: unknown, the last event's moment).
struct Interruption {
  std::string by;
  long long at = -1;
};

/// What a recording tells of the run it records, as the run says it: the
/// program, and whether it runs in virtual time and with which seed.
struct RunDescription {
  std::string program;
  bool virtualTime = false;
  std::string seed;
  std::string machine;  // what virtual time's schedule models, if anything
};

/// The program's clock in microseconds, which events are stamped with.
using Clock = long long (*)();

class Recorder final : public ServiceWatcher {
 public:
  /// Names the calling thread's lane 0 (`runner`, `console`). Each whole
  /// event goes to each of `sinks`; `keep` keeps them for Snapshot.
  Recorder(RunDescription run, Clock clock, const std::string& mainThread,
           std::vector<EventSink*> sinks = {}, bool keep = true);

  /// Everything kept so far, with every open span closed at the end: now,
  /// or for a thread outside the program's (an interrupt's), the last event.
  /// Recording goes on.
  Recording Snapshot(bool fromProgramThread = true);

  /// Ends the recording: every open span is closed at the end (as for
  /// Snapshot) and handed to the sinks with the samples still held. Returns
  /// the names of the lanes and the end. Nothing is recorded afterwards.
  /// An `interruption` ends it at its moment, marked over every lane.
  Recording Finish(bool fromProgramThread = true, const Interruption* interruption = nullptr);

  void PrintCalled(const std::string& user, const std::string& file) override;
  void PrintAnswered(RequestAnswer answer, int request) override;
  void PrintEnded() override;
  void StopSet(int value) override;
  void WorkerStarted() override;
  void WorkerEnded() override;
  void JobQueued(const std::string& user, const std::string& file, int length) override;
  void QueueFull(const std::string& user, const std::string& file) override;
  void PrintThreadBegan(int request) override;
  void QueueShortened(int length) override;
  void JobStarted(const std::string& user, const std::string& file, int request) override;
  void PageStarted(std::int64_t page) override;
  void PageEnded(std::int64_t page) override;
  void PauseStarted(int ms) override;
  void PauseEnded() override;
  void StopHonoured() override;
  void JobEnded(const JobReport& job) override;
  void SupplyChanged(const Supply& levels) override;
  void AdminCommandRun(const char* command) override;
  void RechargeStep(int paper, int ink) override;

 private:
  struct Open {  // a span begun and not yet ended
    Event begin;
  };
  struct Lane {
    std::vector<Open> open;    // the spans open on it, innermost last
    std::string user, file;    // of its latest Print call
    std::string job;           // the file of the job it prints
    bool busy = true;          // a thread holds it
    long long last = -1;       // its latest timestamp
    std::vector<int> members;  // the print threads it has held, by number
    int request = 0;           // the request of the print thread holding it
  };
  // A counter's samples at its latest instant, held until a later instant
  // shows which of them a viewer needs.
  struct Pending {
    std::vector<Event> samples;
  };

  /// Runs one watcher call's recording: what it cannot record for want of
  /// memory is dropped, and the recording says it is not whole.
  template <typename Body>
  void Guarded(Body body) noexcept {
    try {
      body();
    } catch (const std::bad_alloc&) {
      dropped_.store(true);
    }
  }
  int LaneOfThisThread() REQUIRES(lock_);
  /// Gives a print thread's lane to the next thread once it holds nothing.
  void ReleaseIfDone(int lane) REQUIRES(lock_);
  /// `ts` on `lane`, later than anything on it before: what happens at one
  /// instant is spread a microsecond apart, in the order it happened, so
  /// that every reader nests it as it ran.
  long long Stamp(int lane, long long ts) REQUIRES(lock_);
  /// An event of `kind` now, on this thread's lane; `name` where the kind
  /// does not fix it.
  Event Make(char phase, Kind kind, const std::string& name = "") REQUIRES(lock_);
  void Emit(Event event) REQUIRES(lock_);
  void Begin(Event event) REQUIRES(lock_);
  /// Ends the innermost span of `kind` on this lane, and any opened
  /// inside it first (each with `innerEnd` added to its arguments).
  void End(Kind kind, const Event& closing,
           const std::pair<std::string, std::string>& innerEnd = {},
           PageEnd innerPageEnd = PageEnd::kOpen) REQUIRES(lock_);
  void Counter(Level level, const char* key, double value) REQUIRES(lock_);
  /// A request's arrow, its start or its end: an end is written only after
  /// its start, whichever thread records first, as a reader pairs them in
  /// the file's order.
  void FlowStarted(Event start) REQUIRES(lock_);
  void FlowEnded(Event end) REQUIRES(lock_);
  /// Forgets the arrow of a request that will never print.
  void FlowDropped(int request) REQUIRES(lock_);
  /// The spans open on `lane`, innermost first, as they read if they ended
  /// at `end`: each a microsecond after the one inside it, none before the
  /// lane's latest stamp. Snapshot shows them; Finish hands them on.
  static std::vector<Event> ClosedAt(const Lane& lane, long long end);
  void FlushCounter(Pending& pending) REQUIRES(lock_);
  std::vector<std::string> LaneNames() const REQUIRES(lock_);
  /// A recording's description of the run (its lanes, threads, program,
  /// clock, seed), without its events.
  Recording Described() const REQUIRES(lock_);
  long long EndOfRecording(bool fromProgramThread) const REQUIRES(lock_);

  platform::SystemMutex lock_;
  std::map<std::uint64_t, int> laneOf_ GUARDED_BY(lock_);  // by CurrentThreadKey
  const RunDescription run_;
  const Clock clock_;
  const std::vector<EventSink*> sinks_;
  const bool keep_;
  bool finished_ GUARDED_BY(lock_) = false;
  // Set when a call could not record its event for want of memory: the
  // story goes on without it, and says it is not whole.
  std::atomic<bool> dropped_{false};
  long long last_ GUARDED_BY(lock_) = 0;  // the latest timestamp seen
  int printThreads_ GUARDED_BY(lock_) = 0;
  std::vector<Event> events_ GUARDED_BY(lock_);
  std::string mainName_ GUARDED_BY(lock_);
  std::vector<Lane> lanes_ GUARDED_BY(lock_);
  std::map<std::string, Pending> counters_ GUARDED_BY(lock_);
  // A request's arrow starts when Print hears its thread started, which
  // the thread's job may beat: the arrow's end waits for its start, so that
  // a reader that pairs them in the file's order (DevTools) finds both.
  // An arrow is written only once both its ends are known: a request dropped
  // for a full queue draws none.
  std::map<int, Event> flowStartsWaiting_ GUARDED_BY(lock_);  // by request
  std::map<int, Event> flowEndsWaiting_ GUARDED_BY(lock_);    // by request
  double paper_ GUARDED_BY(lock_) = -1;
  double ink_ GUARDED_BY(lock_) = -1;
};

}  // namespace trace
